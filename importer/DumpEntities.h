// The entities a dump's own document type declares. A MediaWiki export has no document type,
// but an XML file may declare entities in one and use them in the texts and attributes of
// its elements. The import reads them as the XML means them, within a bound:
//
// - Before the pull reader sees a byte of the dump, the prolog check reads the document's
//   beginning up to its root element with a parser of its own that keeps the XML library's
//   guards against runaway expansion (the import's reader lifts them to take page texts above
//   10 MB). It refuses a prolog the library refuses, and a document type whose entities
//   together expand to more than EntityExpansionLimit bytes (a chain of entities that each
//   repeat the one before, or one that refers to itself). So the reader meets only entities
//   whose every expansion is small.
// - The reader hands entity references over as nodes of their own. The entity text expands
//   them for the import: the text of a declared internal entity (with the entities it uses)
//   is taken once and appended at each reference, and every use is charged against a budget
//   that grows with the dump's bytes read. An external or undeclared entity, an entity that
//   holds elements where the dump's structure is read, and a use past the budget end the
//   import with a text that names the dump, the line and the entity.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

// The bytes all entities of a dump's document type may expand to together, and each one
// alone: the XML library's own limit on a text.
inline constexpr uint64_t EntityExpansionLimit = 10000000;
// The expansions of entity references an import takes are at most EntityExpansionLimit
// bytes and this many times the dump's bytes read so far.
inline constexpr uint64_t EntityAmplification = 10;

// Failure texts of a dump's entities.
inline constexpr const char* SEntityTooLarge =
    "The entity %s declared in line %d of the dump %s expands to more than %u bytes";
inline constexpr const char* SEntitiesTooLarge =
    "The entities declared in the dump %s expand to more than %u bytes together";
inline constexpr const char* SEntityExternal =
    "The entity %s in line %d of the dump %s is external: its text is not in the dump";
inline constexpr const char* SEntityUndeclared =
    "The entity %s in line %d of the dump %s is not declared in the dump";
inline constexpr const char* SEntityHoldsElements =
    "The entity %s in line %d of the dump %s holds elements where the dump's pages and site "
    "information are read";
inline constexpr const char* SEntityBeyondBudget =
    "The entity %s in line %d of the dump %s expands the dump's text beyond %u bytes, ten "
    "times what has been read of it";
inline constexpr const char* SEntityTooDeep =
    "The entity %s in line %d of the dump %s nests entities too deeply";

// The text of an XML library error met in the dump FileName: "<message> in file <file> line
// <line> column <column>", then the error's extra strings that the message does not already
// hold. The message's line breaks become blanks.
std::string XmlErrorMessage(const xmlError& Error, const std::string& FileName);

// Upper bounds of the bytes the internal entities of a document expand to: the length of an
// entity's replacement text plus the bounds of the entities it refers to (computed without
// recursion, so chains of any length are measured). A bound above EntityExpansionLimit is
// EntityExpansionLimit + 1; so is the bound of an entity that refers to itself.
class TEntitySizes {
public:
  explicit TEntitySizes(xmlDocPtr Doc) : FDoc(Doc) {}
  uint64_t Of(xmlEntityPtr Entity);

private:
  xmlDocPtr FDoc;
  std::unordered_map<xmlEntityPtr, uint64_t> FSizes;
};

// The check of a dump's prolog: fed the dump's bytes in order, it parses them up to the
// start of the root element, and then lets everything pass.
class TDumpPrologCheck {
public:
  explicit TDumpPrologCheck(const std::string& DumpName);
  ~TDumpPrologCheck();
  TDumpPrologCheck(const TDumpPrologCheck&) = delete;
  TDumpPrologCheck& operator=(const TDumpPrologCheck&) = delete;

  // The next Length bytes of the dump; Last: the dump ends after them. Empty when they may go
  // to the reader, else why the dump is refused (and so are all bytes after them).
  std::string Check(const char* Data, size_t Length, bool Last);
  // Whether the root element has begun in the bytes checked.
  bool RootStarted() const { return FRootStarted; }

private:
  static void OnEntityDecl(void* Context, const xmlChar* Name, int Type, const xmlChar* PublicId,
                           const xmlChar* SystemId, xmlChar* Content);
  static void OnExternalSubset(void* Context, const xmlChar* Name, const xmlChar* ExternalId,
                               const xmlChar* SystemId);
  static void OnStartElement(void* Context, const xmlChar* LocalName, const xmlChar* Prefix,
                             const xmlChar* Uri, int NbNamespaces, const xmlChar** Namespaces,
                             int NbAttributes, int NbDefaulted, const xmlChar** Attributes);
  static void OnError(void* Context, xmlErrorPtr Error);
  static TDumpPrologCheck& Of(void* Context);

  // Measures the declared entities once the document type has ended; a refusal stops the
  // parser.
  void CheckEntities();
  void Stop();

  std::string FDumpName;
  xmlParserCtxtPtr FContext = nullptr;
  bool FDone = false;
  bool FRootStarted = false;
  bool FEntitiesChecked = false;
  std::string FRefusal;
  // The line of each general entity's declaration.
  std::map<std::string, int> FDeclarationLines;
};

// The expansion of the entity references the pull reader meets in a dump.
class TEntityText {
public:
  // DumpName names the dump in the failure texts; BytesRead: the dump's bytes read so far.
  TEntityText(const std::string& DumpName, const int64_t& BytesRead)
      : FDumpName(DumpName), FBytesRead(BytesRead) {}

  // The entity reference Reference of Doc, in line Line of the dump. With Text, its text is
  // appended to Text; without, it is where no text is read, and only an entity that holds
  // elements is refused. Raises Exception for an external or undeclared entity and a use
  // past the budget.
  void Reference(xmlDocPtr Doc, xmlNodePtr Reference, long Line, std::string* Text);
  // The value of the attribute LocalName of Element in the namespace NamespaceUri (nullptr:
  // none), its entities expanded; false without one. Raises as Reference.
  bool Attribute(xmlDocPtr Doc, xmlNodePtr Element, const char* LocalName, const char* NamespaceUri,
                 std::string& Value);

private:
  struct TExpansion {
    std::string Text;
    bool HoldsElements = false;
  };
  // The expansion of Entity, taken once; raises for what Reference refuses. Name and Line
  // name the reference in the failure texts; Depth counts the entities it is nested in.
  const TExpansion& Expand(xmlDocPtr Doc, xmlEntityPtr Entity, const std::string& Name, long Line,
                           int Depth);
  // Appends the text of the node list First (of an entity or an attribute) to Out.
  void AppendNodes(xmlDocPtr Doc, xmlNodePtr First, TExpansion& Out, long Line, int Depth);
  // The entity named Name of Doc, charged for one use; raises for what Reference refuses.
  xmlEntityPtr Use(xmlDocPtr Doc, const std::string& Name, long Line);
  [[noreturn]] void Fail(const char* Text, const std::string& Name, long Line) const;

  std::string FDumpName;
  const int64_t& FBytesRead;
  // The bounds of the reader's document's entities, made at the first use.
  std::optional<TEntitySizes> FSizes;
  std::unordered_map<xmlEntityPtr, TExpansion> FExpansions;
  // The bounds of the entity uses so far.
  uint64_t FCharged = 0;
};
