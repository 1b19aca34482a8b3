// The wide image control.
#include "widgets/UcExtCtrlsImage.h"

#include "widgets/UcActnList.h"

void TUcImage::WndProc(TMessage& message) {
  if (message.Msg == CM_HINTSHOW) HandleWideHintShow(message);
  TImage::WndProc(message);
}

void TUcImage::ActionChange(TBasicAction* sender, bool checkDefaults) {
  WideControlActionChange(this, sender, checkDefaults);
  TImage::ActionChange(sender, checkDefaults);
}

std::vector<TWidePropInfo> TUcImage::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}};
}
