// The HTML viewer control in form files.
#include "htmlview/HtmlControlFormClass.h"

#include "htmlview/HtmlControl.h"
#include "platform/framework/FormFiles.h"

#include <mutex>

namespace {

void RegisterClass() {
  RegisterFrameworkClasses();
  using T = THtmlControl;
  TClassBuilder<T>("THtmlControl", ClassInfoOfType<TWinControl>())
      .Creatable()
      .Enum<THTMLBorderStyle>(
          "BorderStyle", {"htFocused", "htNone", "htSingle"},
          [](T* h) { return h->GetBorderStyle(); },
          [](T* h, THTMLBorderStyle v) { h->SetBorderStyle(v); })
      .NamedInteger(
          "DefBackground", {{"clWindow", clWindow}, {"clBtnFace", clBtnFace}},
          [](T* h) { return h->GetDefBackground(); },
          [](T* h, int32_t v) { h->SetDefBackground(v); })
      .String(
          "DefFontName", [](T* h) { return h->DefFontName; },
          [](T* h, const std::string& v) { h->DefFontName = v; })
      .String(
          "DefPreFontName", [](T* h) { return h->GetDefPreFontName(); },
          [](T* h, const std::string& v) { h->SetDefPreFontName(v); })
      .Integer(
          "DefFontSize", [](T* h) { return h->GetDefFontSize(); },
          [](T* h, int32_t v) { h->SetDefFontSize(v); })
      .Integer(
          "HistoryMaxCount", [](T* h) { return h->GetHistoryMaxCount(); },
          [](T* h, int32_t v) { h->SetHistoryMaxCount(v); })
      .Boolean(
          "NoSelect", [](T* h) { return h->GetNoSelect(); },
          [](T* h, bool v) { h->SetNoSelect(v); })
      .Event<THotSpotClickEvent>(
          "OnHotSpotClick", [](T* h) { return h->OnHotSpotClick; },
          [](T* h, THotSpotClickEvent v) { h->OnHotSpotClick = std::move(v); })
      .Event<THotSpotEvent>(
          "OnHotSpotCovered", [](T* h) { return h->OnHotSpotCovered; },
          [](T* h, THotSpotEvent v) { h->OnHotSpotCovered = std::move(v); })
      .Event<TProgressEvent>(
          "OnProgress", [](T* h) { return h->OnProgress; },
          [](T* h, TProgressEvent v) { h->OnProgress = std::move(v); })
      .Event<TGetImageEvent>(
          "OnImageRequest", [](T* h) { return h->GetOnImageRequest(); },
          [](T* h, TGetImageEvent v) { h->SetOnImageRequest(std::move(v)); })
      .Event<TFormSubmitEvent>(
          "OnFormSubmit", [](T* h) { return h->GetOnFormSubmit(); },
          [](T* h, TFormSubmitEvent v) { h->SetOnFormSubmit(std::move(v)); })
      .Register(true);
}

} // namespace

void RegisterHtmlControlClass() {
  static std::once_flag once;
  std::call_once(once, RegisterClass);
}
