// The wide progress bar.
#include "widgets/UcComCtrlsProgressBar.h"

std::vector<TWidePropInfo> TUcProgressBar::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}};
}
