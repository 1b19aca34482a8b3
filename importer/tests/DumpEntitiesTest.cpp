// The check of a dump's prolog on its own: a stop asked for while it parses the document
// type ends it there, and the bound of declared attribute defaults holds to the one.
#include "importer/DumpEntities.h"
#include "importer/ImporterThread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A document type of Declarations before a root element.
std::string Prolog(const std::string& Declarations) {
  return "<!DOCTYPE mediawiki [\n" + Declarations + "]>\n<mediawiki><siteinfo>";
}

TEST(DumpPrologCheck, AStopIsSeenWhileTheDocumentTypeIsParsed) {
  // A thousand entity declarations: the stop, asked for from the third question on, ends
  // the check inside the document type, long before its end.
  std::string declarations;
  for (int i = 0; i < 1000; ++i)
    declarations += "<!ENTITY e" + std::to_string(i) + " \"x\">\n<!-- a comment -->\n";
  int asked = 0;
  TDumpPrologCheck check("dump", [&asked] { return ++asked >= 3; });
  const std::string prolog = Prolog(declarations);
  EXPECT_EQ(check.Check(prolog.data(), prolog.size(), false), STerminatedByUser);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(check.RootStarted());
  // Refused, it stays refused.
  EXPECT_EQ(check.Check("<page>", 6, true), STerminatedByUser);
}

TEST(DumpPrologCheck, AttributeDefaultsAreBoundToTheOne) {
  for (const unsigned count : {MaxAttributeDefaults, MaxAttributeDefaults + 1}) {
    SCOPED_TRACE(count);
    std::string declarations;
    // Attributes without a default cost nothing per element and are not counted.
    for (unsigned i = 0; i < 100; ++i)
      declarations += "<!ATTLIST page n" + std::to_string(i) + " CDATA #IMPLIED>\n";
    for (unsigned i = 0; i < count; ++i)
      declarations += "<!ATTLIST page a" + std::to_string(i) + " CDATA \"v\">\n";
    TDumpPrologCheck check("dump");
    const std::string prolog = Prolog(declarations);
    const std::string refusal = check.Check(prolog.data(), prolog.size(), false);
    if (count == MaxAttributeDefaults) {
      EXPECT_EQ(refusal, "");
      EXPECT_TRUE(check.RootStarted());
    } else {
      EXPECT_EQ(refusal, "The document type of the dump dump declares more than 64 attribute "
                         "defaults (in line 166)");
    }
  }
}

} // namespace
