// The parser functions of the wiki engine: conditions ({{#if:...}}, {{#ifeq:...}},
// {{#iferror:...}}, {{#ifexist:...}}, {{#ifexpr:...}}, {{#switch:...}}), arithmetic
// ({{#expr:...}}), dates ({{#time:...}}), text (case changes, padding, encodings, title
// parts, {{#tag:...}}), a few lookups and the calls that only vanish (sort keys, display
// titles). Every new template expander registers them through mwRegisterParserFunctions.
//
// Each function reads the arguments it needs through the expander, writes its result to
// the writer it is handed and answers True; only fullurl and ns answer False (the call is
// then looked up as a template). Bad wiki text never raises: errors are written as error
// spans for the reader to see.
#pragma once

#include "wiki/mwTemplate.h"

// One row of the table of parser functions.
struct mwParserFunctionEntry {
  const char* Name;
  bool CaseInsensitive; // ASCII letters of the name match in any case
  mwParserFunction Callback;
};

// The 30 parser functions, in the order mwRegisterParserFunctions registers them.
extern const mwParserFunctionEntry mwParserFunctionTable[30];

bool mwFnAnchorEncode(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnDefaultSort(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnDisplayTitle(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnFormatNum(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnFullUrl(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnInt(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnLc(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnLcFirst(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnNs(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnNumberOfEdits(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnPadLeft(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnPadRight(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnPageSize(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnPagesInCategory(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnTag(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnUc(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnUcFirst(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnUrlEncode(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnExpr(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnIf(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnIfEq(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnIfError(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnIfExist(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnIfExpr(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnSwitch(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnTime(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
bool mwFnTitleParts(mwTemplateCallRec* call, TmwTemplate* tpl, TmwWriter* writer);
