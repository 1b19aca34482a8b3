// The widget layer's classes in form files: their wide published properties (captions,
// hints, texts as wide strings) and the wide stream properties older stored forms carry,
// registered by name so that form streams can make them.
#pragma once

// Registers the framework's classes and the layer's wide classes; once, by the first
// caller.
void RegisterUcClasses();
