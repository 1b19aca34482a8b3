// The wide image control.
#include "widgets/UcExtCtrlsImage.h"

#include "widgets/UcActnList.h"

#include <memory>
#include <utility>

// Gives the image a picture of the layer's class and shows the wide hint before the framework
// handles the message.
TUcImage::TUcImage(TComponent* owner) : TUcWideControl(owner) {
  auto picture = std::make_unique<TUcPicture>();
  // Copied before the move below, which frees the old picture.
  picture->OnChange = FPicture->OnChange;
  FPicture = std::move(picture);
}

void TUcImage::WndProc(TMessage& message) {
  if (message.Msg == CM_HINTSHOW) HandleWideHintShow(message);
  TImage::WndProc(message);
}

std::vector<TWidePropInfo> TUcImage::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}};
}
