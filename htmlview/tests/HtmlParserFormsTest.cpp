#include "htmlview/tests/HtmlParserFixture.h"

#include "htmlview/HtmlSelects.h"

#include <string>
#include <vector>

namespace {

class ParserForms : public ParserFixture {
protected:
  // The cast is unchecked, so i must be an index the page has filled. Tests that need one kind of
  // control narrow the result with dynamic_cast and assert it.
  TFormControlObj* Control(int32_t i) const {
    return static_cast<TFormControlObj*>(doc->FormControls.Get(i));
  }
  ThtmlForm* Form(int32_t i) const { return static_cast<ThtmlForm*>(doc->FormList.Get(i)); }
  // The names of the controls of each form.
  std::vector<std::string> FormsAndNames() const {
    std::vector<std::string> out;
    for (int32_t f = 0; f < doc->FormList.GetCount(); ++f) {
      std::string names;
      // The comma goes in front of a name, so a control without a name still shows: h, i, f and an
      // unnamed one give "h,i,f,".
      for (int32_t i = 0; i < Form(f)->Controls.GetCount(); ++i)
        names += (i ? "," : "") + static_cast<TFormControlObj*>(Form(f)->Controls.Get(i))->Name;
      out.push_back(names);
    }
    return out;
  }
};

TEST_F(ParserForms, OptionsAreReadTrimmedWithTheirSelection) {
  Parse("<select name=s><option> one\n<option selected value=\"2\">  two  <option>\nthree "
        "</select>after");
  auto* list = dynamic_cast<TComboFormControlObj*>(Control(0));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Options.GetCount(), 3);
  EXPECT_EQ(list->Options.Get(0), "one");
  EXPECT_EQ(list->Options.Get(1), "two");
  EXPECT_EQ(list->Options.Get(2), "three");
  EXPECT_EQ(list->Options.GetValue(0), "one"); // no VALUE: the text
  EXPECT_EQ(list->Options.GetValue(1), "2");
  // Index 3 is one past the last option; a value out of range reads as empty and a selection out
  // of range, as for 7 below, as false.
  EXPECT_EQ(list->Options.GetValue(3), "");
  EXPECT_TRUE(list->Options.GetSelected(1));
  EXPECT_FALSE(list->Options.GetSelected(0));
  EXPECT_FALSE(list->Options.GetSelected(7));
  EXPECT_EQ(list->ComboBox()->GetItemIndex(), 1);
  EXPECT_EQ(Body(), "'\\u0002after'");
}

TEST_F(ParserForms, TextAreaContentKeepsTagsAndDecodesReferences) {
  Parse("<textarea name=t>first <b>bold</b> &amp; more<!-- gone -->\nsecond</textarea>tail");
  auto* area = dynamic_cast<TTextAreaFormControlObj*>(Control(0));
  ASSERT_NE(area, nullptr);
  // The bold tags stay as text, the reference is decoded, the comment is dropped and the single
  // line feed becomes CR LF.
  EXPECT_EQ(area->InitialText, "first <b>bold</b> & more\r\nsecond");
  EXPECT_EQ(area->Memo()->GetWideText(), u"first <b>bold</b> & more\r\nsecond");
  EXPECT_EQ(Body(), "'\\u0002tail'");
}

TEST_F(ParserForms, TextAreaWithoutEndTagTakesTheRest) {
  // TEXTAREAX only begins like the end tag, so it is content too, kept in its own case.
  Parse("<textarea>open <p>para</TEXTAREAX> end");
  auto* area = dynamic_cast<TTextAreaFormControlObj*>(Control(0));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->InitialText, "open <p>para</TEXTAREAX> end");
}

TEST_F(ParserForms, ControlsJoinTheCurrentFormOrAFormOfTheirOwn) {
  // Controls outside a FORM share one form until a /FORM, even a stray one, closes it, which is
  // why a and b part in the fifth case. A second FORM tag starts a new form instead of nesting,
  // and a FORM between TABLE and TR still takes the controls in the cells.
  struct Case {
    const char* html;
    std::vector<std::string> forms;
  } const cases[] = {
      {"<input name=a>", {"a"}},
      {"<form><input name=a><input name=b></form><input name=c>", {"a,b", "c"}},
      {"<form><input name=a></form><form><input name=b>", {"a", "b"}},
      {"<form><input name=a><form><input name=b></form>", {"a", "b"}},
      {"<p><input name=a></form><input name=b>", {"a", "b"}},
      {"<table><form><tr><td><input name=a><td><input name=b></table>", {"a,b"}},
      {"<pre>x<form>y<input name=a></form><input name=b></pre>", {"a", "b"}},
      {"<input type=hidden name=h><input type=image name=i><input type=file name=f>", {"h,i,f,"}},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(FormsAndNames(), c.forms) << c.html;
  }
}

TEST_F(ParserForms, FormsAreBlocksAndControlsArePlaceholders) {
  // A hidden input leaves no placeholder and a file input leaves two. INPUT or P inside an open
  // SELECT ends the list, and what follows is parsed as page content.
  struct Case {
    const char* html;
    const char* body;
  } const cases[] = {
      {"a<form>b<input>c</form>d", "'a' form{'b\\u0002c'} 'd'"},
      {"<input type=hidden>x", "'x'"},
      {"<input type=file>", "'\\u0002\\u0002'"},
      {"<pre>one <select><option>a</select> two\nnext</pre>",
       "pre{pre'one \\u0002 two' pre'next'}"},
      {"<pre>a<form>b</form>c</pre>", "pre{pre'a' form{pre'b'} pre'c'}"},
      {"<select><option>a<input name=kept>x", "'\\u0002\\u0002x'"},
      {"<select><option>a<p>para", "'\\u0002' p{'para'}"},
      {"</textarea><option>o</option>t", "'ot'"},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(Body(), c.body) << c.html;
  }
}

TEST_F(ParserForms, ControlsTakeTheStyleOfTheirElement) {
  Parse("<style>input { margin-left: 7px; vertical-align: top } select { width: 40% }</style>"
        "<input name=a style=\"margin-right:3px; border: 2px solid red; height: 30px\">"
        "<select name=s><option>x</select>");
  TFormControlObj* input = Control(0);
  // The border counts as part of the space around the control: 7 from the sheet plus 2 of border
  // on the left, 3 from the STYLE attribute plus 2 on the right.
  EXPECT_EQ(input->HSpaceL, 7 + 2);
  EXPECT_EQ(input->HSpaceR, 3 + 2);
  // No top margin is set, so the 2 of border are added to a default of 1.
  EXPECT_EQ(input->VSpaceT, 1 + 2);
  EXPECT_EQ(input->BorderTop, 2);
  // The height of 30 includes the borders above and below, which leaves 26 for the control itself.
  EXPECT_EQ(input->SpecHeight, 30 - 4);
  EXPECT_EQ(input->ObjAlign, akTop);
  EXPECT_TRUE(Control(1)->PercentWidth);
  EXPECT_EQ(Control(1)->SpecWidth, 40);
  EXPECT_EQ(Control(1)->ObjAlign, akBottom);
}

TEST_F(ParserForms, ControlsWithoutAPaintPanelLeaveTheTextAfterThem) {
  const char* const cases[] = {
      "<textarea>x &amp; y<!-- c --></textarea>tail",
      "<select multiple><option selected>a<option>b</select>tail",
      "<select size=3><option>a</select>tail",
      "<select><option>a</select>tail",
      "<input type=radio checked>tail",
      "<input type=checkbox checked>tail",
      "<input type=file>tail",
  };
  for (const char* html : cases) {
    Reset();
    Parse(html);
    const std::string body = Body();
    // Just the last five characters are compared, since the placeholders before them differ in
    // number: two for the file input, one for a select.
    EXPECT_EQ(body.substr(body.size() - 5), "tail'") << html;
    ASSERT_GE(doc->FormControls.GetCount(), 1) << html;
    EXPECT_NO_THROW(Form(0)->CollectValues()) << html;
  }
}

TEST_F(ParserForms, ControlsBeforeTheBodyTagAreDiscardedWithTheirParagraph) {
  Parse("<input type=hidden name=h><body><input name=a>");
  // The hidden input makes no text, so BODY still counts as coming before content; the paragraph
  // begun for the input goes and takes h with it.
  ASSERT_EQ(doc->FormControls.GetCount(), 1);
  EXPECT_EQ(Control(0)->Name, "a");
}

} // namespace
