// Tag extensions: the objects that write the extension tags of a page. The tree writer
// (mwHtml) offers every extension-tag node to each extension it was given; an extension
// that knows the tag name writes the HTML and answers true.
//
// The five extensions: references ("ref" and "references", numbered marks and the list of
// references), image maps and input boxes (fixed placeholders), program text ("source",
// preformatted) and formulas ("math", an image whose address carries the formula).
#pragma once

#include "wiki/mwTree.h"
#include "wiki/mwTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class TmwWiki;
class TmwWriter;

// The interface between the tree writer and the extensions. Within one rendering of a
// page the writer calls Reset and BeginPage of every extension before the walk, Render
// of every extension for each extension-tag node, and EndPage after the walk.
class TmwTagExtension {
public:
  TmwTagExtension() = default;
  TmwTagExtension(const TmwTagExtension&) = delete;
  TmwTagExtension& operator=(const TmwTagExtension&) = delete;
  virtual ~TmwTagExtension() = default;

  // Forgets what the extension remembered of the last page.
  virtual void Reset() {}
  virtual void BeginPage(TmwWiki&, TmwWriter&) {}
  virtual void EndPage(TmwWiki&, TmwWriter&) {}
  // Writes the extension-tag Node when its name (Text) is one of the extension's tags and
  // answers true; answers false at once for any other tag.
  virtual bool Render(const mwTreeNodeRec* node, TmwWiki& wiki, TmwWriter& writer) = 0;
  // Whether Name is one of the extension's tag names (ASCII letters without case).
  virtual bool HandlesTag(const mwSliceRec& name) const = 0;
};

// One reference of the page. The extension keeps copies of the name and the text, so a
// reference stays listable whatever happens to the page's text.
struct mwReferenceRec {
  mwReferenceRec* Next = nullptr;
  std::string Name; // the "name" attribute; empty for an unnamed reference
  std::string Text; // the raw wiki text; empty while no use of the name carried text
  uint32_t UseCount = 0;
};

// "ref" marks and the "references" lists. A page's references are numbered in the order
// of their first use; uses of one name share a number. A "references" tag lists the
// references that no earlier list of the page listed, so a page with a list of notes and
// a list of references shows each reference once; the end of the page lists those that
// are still unlisted. The records are freed when the page ends.
class TmwTagExtension_Cite : public TmwTagExtension {
public:
  ~TmwTagExtension_Cite() override;

  void Reset() override;
  void EndPage(TmwWiki& wiki, TmwWriter& writer) override;
  bool Render(const mwTreeNodeRec* node, TmwWiki& wiki, TmwWriter& writer) override;
  bool HandlesTag(const mwSliceRec& name) const override;

  // Records one use of a reference and returns its index (0 for the first record). A
  // non-empty Name joins the record of that name (bytes compared exactly), whose empty
  // text takes Text; an empty Name always makes a new record. UseCount receives the
  // record's uses so far, this one included.
  uint32_t AddReference(const mwSliceRec& name, const mwSliceRec& text, uint32_t& useCount);
  // Writes the list of the references recorded since the last list; nothing when there
  // are none. Each reference's text is converted and written without extensions and
  // flags.
  void WriteReferences(TmwWiki& wiki, TmwWriter& writer);

  const mwReferenceRec* GetReferences() const { return References; }

private:
  mwReferenceRec* References = nullptr; // first record, in order of first use
  mwReferenceRec* FLast = nullptr;
  uint32_t FCount = 0;
  std::unordered_map<std::string_view, std::pair<mwReferenceRec*, uint32_t>> FByName;
  mwReferenceRec* FLastListed = nullptr; // the last record a list wrote
  uint32_t FListedCount = 0;             // the records the lists wrote
};

// "imagemap": the placeholder "[ImageMap]".
class TmwTagExtension_ImageMap : public TmwTagExtension {
public:
  bool Render(const mwTreeNodeRec* node, TmwWiki& wiki, TmwWriter& writer) override;
  bool HandlesTag(const mwSliceRec& name) const override;
};

// "inputbox": the placeholder "[InputBox]".
class TmwTagExtension_InputBox : public TmwTagExtension {
public:
  bool Render(const mwTreeNodeRec* node, TmwWiki& wiki, TmwWriter& writer) override;
  bool HandlesTag(const mwSliceRec& name) const override;
};

// "math": an image whose address is "/math/" and the %-escaped formula.
class TmwTagExtension_Math : public TmwTagExtension {
public:
  bool Render(const mwTreeNodeRec* node, TmwWiki& wiki, TmwWriter& writer) override;
  bool HandlesTag(const mwSliceRec& name) const override;
};

// "source": the program text, trimmed, as preformatted text.
class TmwTagExtension_Source : public TmwTagExtension {
public:
  bool Render(const mwTreeNodeRec* node, TmwWiki& wiki, TmwWriter& writer) override;
  bool HandlesTag(const mwSliceRec& name) const override;
};

// One object of each extension, in the order the reader passes them to the tree writer.
struct TmwPageExtensions {
  TmwTagExtension_Cite Cite;
  TmwTagExtension_ImageMap ImageMap;
  TmwTagExtension_InputBox InputBox;
  TmwTagExtension_Source Source;
  TmwTagExtension_Math Math;
  TmwTagExtension* const All[5] = {&Cite, &ImageMap, &InputBox, &Source, &Math};
};
