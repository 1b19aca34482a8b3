// Formula images: the viewer asks for the images of "/math/" addresses, and, while
// formulas are switched on, the outside renderer draws each one.
#include "reader/Vellumor_Form_Main.h"

#include "reader/RunProcess.h"
#include "widgets/UcSysUtils.h"
#include "wiki/mwIs.h"
#include "wiki/urlcode.h"

#include <memory>
#include <vector>

namespace Vellumor_Form_Main {

namespace {

// The renderer: it draws the formula given after "-d" and writes the image to its
// standard output.
constexpr const char16_t* RendererName = u"mimetex";
constexpr const char* MathPrefix = "/math/";

} // namespace

std::vector<std::u16string> TfrmMain::MathRendererArgs(const std::string& Formula) {
  // A renderer in the program's folder comes first; otherwise the name is searched in the
  // executable's folder, the current folder and the search path.
  std::u16string program = ProgramFolder() + RendererName;
  if (!WideFileExists(program)) program = RendererName;
  // A formula starting with "-" would be read as a switch; a leading blank keeps it a
  // formula.
  std::u16string formula = Utf8ToWide(Formula);
  if (!formula.empty() && formula[0] == u'-') formula.insert(formula.begin(), u' ');
  return {program, u"-d", formula};
}

void TfrmMain::HtmlControl_ImageRequest(TObject*, const std::string& SRC, TMemoryStream*& Stream) {
  if (!ShowMath || !mwStrBeginsWith(SRC, MathPrefix)) return;
  const std::string formula = DecodeURL(SRC.substr(6));
  // An empty formula draws nothing; the image stays missing with its alternative text.
  if (formula.empty()) return;
  auto stream = std::make_unique<TMemoryStream>();
  if (RunProcessToStream(MathRendererArgs(formula), *stream, nullptr) != 0) return;
  stream->SetPosition(0);
  Stream = stream.release();
}

void TfrmMain::mnuPopup_Popup(TObject*) {
  mnuShowMath->SetChecked(ShowMath);
}

void TfrmMain::mnuShowMath_Click(TObject*) {
  ShowMath = !mnuShowMath->GetChecked();
  mnuShowMath->SetChecked(ShowMath);
  if (ShowMath) Reload();
}

} // namespace Vellumor_Form_Main
