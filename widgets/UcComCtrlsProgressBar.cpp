// The wide progress bar.
#include "widgets/UcComCtrlsProgressBar.h"

#include "platform/win/CommCtrl.h"
#include "widgets/UcActnList.h"
#include "widgets/UcSysUtils.h"

void TUcProgressBar::CreateWindowHandle(const TCreateParams& params) {
  CreateUnicodeWindowHandle(this, params, u"msctls_progress32");
  if (WideApiAvailable) SendMessageW(GetHandle(), CCM_SETUNICODEFORMAT, 1, 0);
}

std::vector<TWidePropInfo> TUcProgressBar::GetWidePublishedProperties() {
  return {{"Hint", TWidePropKind::tkWString, {}}};
}
