// The common base of the wiki engine's parsers, the markup converter and the template
// expander: the start of the text being parsed, for the line-start tests, and the wiki
// the parser consults for titles, namespaces and interwiki prefixes. The recognisers of
// TmwIs are called as TmwIs::Name; that class is not instantiated.
#pragma once

class TmwWiki;

class TmwParserBase {
public:
  // The first byte of the text being parsed: a position here counts as a line start
  // and the byte before it is never looked at.
  const char* TextStart = nullptr;
  // Set by the creator after construction; never owned or freed by the parser.
  TmwWiki* Wiki = nullptr;
};
