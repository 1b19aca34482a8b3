// Test helper for the tree writer and the tag extensions: converts wiki text and writes
// its tree as HTML, the way the reader writes a page body.
#pragma once

#include "wiki/MediaWikiConv.h"
#include "wiki/mwHtml.h"
#include "wiki/mwTagExtension.h"
#include "wiki/mwWriter.h"

#include <span>
#include <string>

// The HTML of Text converted over Wiki and written with Flags and Extensions as the page
// "Page".
inline std::string RenderPage(TmwWiki& wiki, const std::string& text, mwRenderFlags flags,
                              std::span<TmwTagExtension* const> extensions) {
  TMediaWikiConverter conv;
  conv.Wiki = &wiki;
  mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
  TmwWriter writer;
  RenderTree(root, wiki, writer, extensions, flags, "Page");
  mwFreeTree(root);
  return writer.GetAsString();
}
