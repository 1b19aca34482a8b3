// The HTML viewer control in form files: its published design values and events,
// registered by name so that a form stream can make it.
#pragma once

// Registers THtmlControl (and the framework's classes it builds on); once, by the first
// caller.
void RegisterHtmlControlClass();
