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
//   whose every expansion is small. The check ends at the first error it refuses the dump
//   for, and at a stop request.
// - What comes before the root element (the document type above all) may take at most
//   MaxPrologBytes: the XML library gathers a document type whole before it reads it, and
//   looks for its end in time that can grow with the square of its size.
// - The document type may declare at most MaxAttributeDefaults attribute defaults: the XML
//   library adds each default to every element it applies to, comparing it with the
//   element's other attributes, so that many cost time that grows with their square for
//   each element. A MediaWiki export declares none.
// - The reader hands entity references over as nodes of their own. The entity text expands
//   them for the import: the text of a declared internal entity (with the entities it uses)
//   is taken once and appended at each reference, and every use is charged against a budget
//   that grows with the dump's bytes read. An external or undeclared entity, an entity that
//   holds elements where the dump's structure is read, and a use past the budget end the
//   import with a text that names the dump, the line and the entity. A declared attribute
//   default is expanded as a value written on the element itself would be: its character
//   references and the entities it refers to.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The bytes all entities of a dump's document type may expand to together, and each one
// alone: the XML library's own limit on a text.
inline constexpr uint64_t EntityExpansionLimit = 10000000;
// The expansions of entity references an import takes are at most EntityExpansionLimit
// bytes and this many times the dump's bytes read so far.
inline constexpr uint64_t EntityAmplification = 10;
// The bytes of a dump before its root element.
inline constexpr unsigned MaxPrologBytes = 1048576;
// The attribute defaults a dump's document type may declare.
inline constexpr unsigned MaxAttributeDefaults = 64;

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
inline constexpr const char* SEntityBadCharacter =
    "The entity %s in line %d of the dump %s refers to a character that XML does not allow";
inline constexpr const char* SPrologTooLarge =
    "The dump %s has more than %u bytes of declarations before its first element";
inline constexpr const char* STooManyAttributeDefaults =
    "The document type of the dump %s declares more than %u attribute defaults (in line %d)";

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
  // Stopped: asked while the check parses; once it says true the check ends at once and
  // refuses the dump with "Terminated by user" (may be empty).
  explicit TDumpPrologCheck(const std::string& DumpName, std::function<bool()> Stopped = nullptr);
  ~TDumpPrologCheck();
  TDumpPrologCheck(const TDumpPrologCheck&) = delete;
  TDumpPrologCheck& operator=(const TDumpPrologCheck&) = delete;

  // The next Length bytes of the dump; Last: the dump ends after them. Empty when they may go
  // to the reader, else why the dump is refused (and so are all bytes after them).
  std::string Check(const char* Data, size_t Length, bool Last);
  // Whether the root element has begun in the bytes checked.
  bool RootStarted() const { return FRootStarted; }
  // The bytes of the dump up to the end of the root element's start tag (once it has begun).
  uint64_t RootTagEnd() const { return FRootTagEnd; }
  // The bytes checked so far.
  uint64_t BytesChecked() const { return FBytes; }
  const std::string& DumpName() const { return FDumpName; }

private:
  static void OnEntityDecl(void* Context, const xmlChar* Name, int Type, const xmlChar* PublicId,
                           const xmlChar* SystemId, xmlChar* Content);
  static void OnExternalSubset(void* Context, const xmlChar* Name, const xmlChar* ExternalId,
                               const xmlChar* SystemId);
  static void OnStartElement(void* Context, const xmlChar* LocalName, const xmlChar* Prefix,
                             const xmlChar* Uri, int NbNamespaces, const xmlChar** Namespaces,
                             int NbAttributes, int NbDefaulted, const xmlChar** Attributes);
  static void OnAttributeDecl(void* Context, const xmlChar* Element, const xmlChar* Name, int Type,
                              int Def, const xmlChar* DefaultValue, xmlEnumerationPtr Tree);
  static void OnComment(void* Context, const xmlChar* Value);
  static void OnError(void* Context, xmlErrorPtr Error);
  static TDumpPrologCheck& Of(void* Context);

  // Measures the declared entities once the document type has ended.
  void CheckEntities();
  // Refuses the dump for Reason (unless it is refused already) and stops the parser.
  void Refuse(const std::string& Reason);
  // Refuses the dump once a stop is asked for; true then.
  bool StopAsked();
  void Stop();

  std::string FDumpName;
  std::function<bool()> FStopped;
  xmlParserCtxtPtr FContext = nullptr;
  bool FDone = false;
  bool FRootStarted = false;
  bool FEntitiesChecked = false;
  std::string FRefusal;
  unsigned FAttributeDefaults = 0;
  uint64_t FBytes = 0;
  uint64_t FRootTagEnd = 0;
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
  // Appends Text to Out with its character and entity references replaced: the replacement
  // text of an entity, in which "<" begins an element, or (Value) a declared attribute
  // default, in which it is a character. Entity names the text's entity in the failure texts.
  // A value's entities are charged as uses, an entity's nested ones are not (see Use).
  void AppendReferences(xmlDocPtr Doc, std::string_view Text, bool Value, const std::string& Entity,
                        TExpansion& Out, long Line, int Depth);
  // Appends the expansion of the entity Name met inside the text of another to Out.
  void AppendNested(xmlDocPtr Doc, const std::string& Name, TExpansion& Out, long Line, int Depth);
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
