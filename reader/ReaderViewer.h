// The viewer control as the reader shows its pages: the window colour as the default
// background, Times New Roman at 16 points for text and Courier New for preformatted text.
// The reader's window starts its viewer with these values (its form file gives them; the
// settings then replace the fonts), and vellumor-shot draws articles with them, so that its
// pictures look like the reader's page.
#pragma once

class THtmlControl;

void ApplyReaderViewerDesign(THtmlControl* viewer);
