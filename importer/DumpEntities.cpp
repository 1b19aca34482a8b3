// The entities of a dump's document type: the prolog check, the bounds of the entities'
// expansions and the expansion of the references the pull reader meets.
#include "importer/DumpEntities.h"

#include "importer/ImporterThread.h"
#include "platform/rtl/SysUtils.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t TooLarge = EntityExpansionLimit + 1;
// Entities nested deeper than this in one another are refused (the XML library's own bound
// with its guards lifted).
constexpr int MaxEntityDepth = 1024;

std::string_view ContentOf(xmlEntityPtr Entity) {
  return Entity->content != nullptr ? reinterpret_cast<const char*>(Entity->content) : "";
}

// Text without the line breaks at its end.
std::string TrimLineBreaks(const char* Text) {
  std::string text = Text != nullptr ? Text : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace

std::string XmlErrorMessage(const xmlError& Error, const std::string& FileName) {
  std::string message;
  for (const char c : TrimLineBreaks(Error.message))
    if (c != '\r') message += c == '\n' ? ' ' : c;
  // The reader reads from a callback, not from a named file: the dump's own name stands in.
  std::string text = message + " in file " + (Error.file != nullptr ? Error.file : FileName) +
                     " line " + IntToStr(Error.line) + " column " + IntToStr(Error.int2);
  for (const char* extra : {Error.str1, Error.str2, Error.str3}) {
    const std::string value = TrimLineBreaks(extra);
    // Some messages already quote their extra string (the bytes of an encoding error).
    if (extra != nullptr && (value.empty() || message.find(value) == std::string::npos))
      text += " " + value;
  }
  return text;
}

// ---------------------------------------------------------------------------
// TEntitySizes

uint64_t TEntitySizes::Of(xmlEntityPtr Entity) {
  // An entity being measured that is met again refers to itself.
  constexpr uint64_t Measuring = UINT64_MAX;
  if (const auto found = FSizes.find(Entity); found != FSizes.end())
    return found->second == Measuring ? TooLarge : found->second;
  // The entities being measured, each with the position reached in its replacement text and
  // the size so far.
  struct TFrame {
    xmlEntityPtr Entity;
    size_t Position;
    uint64_t Size;
  };
  std::vector<TFrame> stack{{Entity, 0, ContentOf(Entity).size()}};
  FSizes[Entity] = Measuring;
  while (!stack.empty()) {
    const size_t top = stack.size() - 1;
    const std::string_view text = ContentOf(stack[top].Entity);
    xmlEntityPtr next = nullptr;
    while (next == nullptr && stack[top].Size <= EntityExpansionLimit) {
      const size_t amp = text.find('&', stack[top].Position);
      const size_t semicolon = amp == std::string_view::npos ? amp : text.find(';', amp);
      if (semicolon == std::string_view::npos) break;
      stack[top].Position = semicolon + 1;
      // Character references were replaced when the entity was declared; a "&#" left
      // in its text is one character more at most.
      if (text[amp + 1] == '#') continue;
      const std::string name(text.substr(amp + 1, semicolon - amp - 1));
      xmlEntityPtr nested = xmlGetDocEntity(FDoc, BAD_CAST name.c_str());
      if (nested == nullptr || nested->etype != XML_INTERNAL_GENERAL_ENTITY) continue;
      const auto found = FSizes.find(nested);
      if (found == FSizes.end()) {
        next = nested;
      } else {
        const uint64_t size = found->second == Measuring ? TooLarge : found->second;
        stack[top].Size = std::min(stack[top].Size + size, TooLarge);
      }
    }
    if (next != nullptr) {
      FSizes[next] = Measuring;
      stack.push_back({next, 0, ContentOf(next).size()});
      continue;
    }
    const uint64_t size = std::min(stack[top].Size, TooLarge);
    FSizes[stack[top].Entity] = size;
    stack.pop_back();
    if (!stack.empty()) stack.back().Size = std::min(stack.back().Size + size, TooLarge);
  }
  return FSizes[Entity];
}

// ---------------------------------------------------------------------------
// TDumpPrologCheck

TDumpPrologCheck::TDumpPrologCheck(const std::string& DumpName, std::function<bool()> Stopped)
    : FDumpName(DumpName), FStopped(std::move(Stopped)) {
  // The document type and its entities are built as the XML library builds them; the root
  // element's start ends the check.
  xmlSAXHandler sax{};
  xmlSAXVersion(&sax, 2);
  sax.entityDecl = OnEntityDecl;
  sax.externalSubset = OnExternalSubset;
  sax.startElementNs = OnStartElement;
  sax.attributeDecl = OnAttributeDecl;
  sax.comment = OnComment;
  sax.serror = OnError;
  FContext = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (FContext == nullptr) return;
  FContext->_private = this;
  // The XML library's guards stay on; nothing is loaded from elsewhere. The check ends at
  // the first error (Refuse): a parser that went on after it could take time that grows
  // with every level of nested parameter entities.
  xmlCtxtUseOptions(FContext, XML_PARSE_NONET);
}

TDumpPrologCheck::~TDumpPrologCheck() {
  Stop();
}

TDumpPrologCheck& TDumpPrologCheck::Of(void* Context) {
  return *static_cast<TDumpPrologCheck*>(static_cast<xmlParserCtxtPtr>(Context)->_private);
}

void TDumpPrologCheck::Stop() {
  if (FContext == nullptr) return;
  if (FContext->myDoc != nullptr) xmlFreeDoc(FContext->myDoc);
  FContext->myDoc = nullptr;
  xmlFreeParserCtxt(FContext);
  FContext = nullptr;
}

std::string TDumpPrologCheck::Check(const char* Data, size_t Length, bool Last) {
  if (!FRefusal.empty() || FDone) return FRefusal;
  if (FContext == nullptr) {
    FRefusal = "Out of memory";
    return FRefusal;
  }
  if (StopAsked()) return FRefusal;
  FBytes += Length;
  xmlParseChunk(FContext, Data, static_cast<int>(Length), Last ? 1 : 0);
  if (FRefusal.empty() && !FDone && FBytes > MaxPrologBytes)
    Refuse(Format(SPrologTooLarge, {FDumpName, MaxPrologBytes}));
  if (!FRefusal.empty() || Last) FDone = true;
  // Done: the parser and what it built go at once.
  if (FDone) Stop();
  return FRefusal;
}

void TDumpPrologCheck::OnEntityDecl(void* Context, const xmlChar* Name, int Type,
                                    const xmlChar* PublicId, const xmlChar* SystemId,
                                    xmlChar* Content) {
  TDumpPrologCheck& check = Of(Context);
  xmlParserCtxtPtr context = static_cast<xmlParserCtxtPtr>(Context);
  xmlSAX2EntityDecl(Context, Name, Type, PublicId, SystemId, Content);
  if (check.StopAsked()) return;
  if (Name == nullptr || Type == XML_INTERNAL_PARAMETER_ENTITY ||
      Type == XML_EXTERNAL_PARAMETER_ENTITY)
    return;
  try {
    // The first declaration of a name holds.
    check.FDeclarationLines.emplace(reinterpret_cast<const char*>(Name),
                                    context->input != nullptr ? context->input->line : 0);
  } catch (...) {
    check.Refuse("Out of memory");
  }
}

void TDumpPrologCheck::OnAttributeDecl(void* Context, const xmlChar* Element, const xmlChar* Name,
                                       int Type, int Def, const xmlChar* DefaultValue,
                                       xmlEnumerationPtr Tree) {
  TDumpPrologCheck& check = Of(Context);
  xmlParserCtxtPtr context = static_cast<xmlParserCtxtPtr>(Context);
  if (DefaultValue != nullptr && ++check.FAttributeDefaults > MaxAttributeDefaults) {
    if (Tree != nullptr) xmlFreeEnumeration(Tree);
    check.Refuse(
        Format(STooManyAttributeDefaults, {check.FDumpName, MaxAttributeDefaults,
                                           context->input != nullptr ? context->input->line : 0}));
    return;
  }
  xmlSAX2AttributeDecl(Context, Element, Name, Type, Def, DefaultValue, Tree);
  check.StopAsked();
}

void TDumpPrologCheck::OnComment(void* Context, const xmlChar*) {
  // Comments of the document type are not kept; a long run of them (from parameter
  // entities) is where a stop is looked for.
  Of(Context).StopAsked();
}

void TDumpPrologCheck::OnExternalSubset(void* Context, const xmlChar*, const xmlChar*,
                                        const xmlChar*) {
  // The document type has ended; its external subset is never read.
  Of(Context).CheckEntities();
}

void TDumpPrologCheck::OnStartElement(void* Context, const xmlChar*, const xmlChar*, const xmlChar*,
                                      int, const xmlChar**, int, int, const xmlChar**) {
  TDumpPrologCheck& check = Of(Context);
  check.CheckEntities();
  check.FRootStarted = true;
  const long consumed = xmlByteConsumed(static_cast<xmlParserCtxtPtr>(Context));
  check.FRootTagEnd = consumed > 0 ? static_cast<uint64_t>(consumed) : check.FBytes;
  check.FDone = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(Context));
}

void TDumpPrologCheck::OnError(void* Context, xmlErrorPtr Error) {
  TDumpPrologCheck& check = Of(Context);
  if (Error == nullptr || Error->level < XML_ERR_ERROR || check.FDone || !check.FRefusal.empty())
    return;
  // A document that ends without any element is left to the reader, which says so: nothing
  // went wrong before its end.
  if (Error->code == XML_ERR_DOCUMENT_EMPTY || Error->code == XML_ERR_DOCUMENT_END) {
    check.FDone = true;
    return;
  }
  try {
    check.Refuse(XmlErrorMessage(*Error, check.FDumpName));
  } catch (...) {
    check.Refuse("Out of memory");
  }
}

void TDumpPrologCheck::Refuse(const std::string& Reason) {
  if (FRefusal.empty()) FRefusal = Reason.empty() ? std::string("Out of memory") : Reason;
  if (FContext != nullptr) xmlStopParser(FContext);
}

bool TDumpPrologCheck::StopAsked() {
  if (!FStopped || !FStopped()) return false;
  Refuse(STerminatedByUser);
  return true;
}

void TDumpPrologCheck::CheckEntities() {
  if (FEntitiesChecked || !FRefusal.empty()) return;
  FEntitiesChecked = true;
  xmlDocPtr doc = FContext->myDoc;
  if (doc == nullptr || doc->intSubset == nullptr || doc->intSubset->entities == nullptr) return;
  // The largest entity is named; of several too large, the one declared first (the others
  // are likely made of it).
  struct TScan {
    TDumpPrologCheck& Check;
    TEntitySizes Sizes;
    uint64_t Total = 0;
    std::string Largest;
    int LargestLine = 0;
    uint64_t LargestSize = 0;
  } scan{*this, TEntitySizes(doc), 0, std::string(), 0, 0};
  try {
    xmlHashScan(
        static_cast<xmlHashTablePtr>(doc->intSubset->entities),
        [](void* Payload, void* Data, const xmlChar*) {
          TScan& s = *static_cast<TScan*>(Data);
          xmlEntityPtr entity = static_cast<xmlEntityPtr>(Payload);
          if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) return;
          const uint64_t size = s.Sizes.Of(entity);
          s.Total = std::min(s.Total + size, TooLarge);
          const std::string name = reinterpret_cast<const char*>(entity->name);
          const auto found = s.Check.FDeclarationLines.find(name);
          const int line = found != s.Check.FDeclarationLines.end() ? found->second : 0;
          if (s.Largest.empty() || size > s.LargestSize ||
              (size == s.LargestSize && line < s.LargestLine)) {
            s.Largest = name;
            s.LargestLine = line;
            s.LargestSize = size;
          }
        },
        &scan);
    if (scan.Total <= EntityExpansionLimit) return;
    if (scan.LargestSize > EntityExpansionLimit) {
      Refuse(Format(SEntityTooLarge,
                    {scan.Largest, scan.LargestLine, FDumpName, EntityExpansionLimit}));
    } else {
      Refuse(Format(SEntitiesTooLarge, {FDumpName, EntityExpansionLimit}));
    }
  } catch (...) {
    Refuse("Out of memory");
  }
}

// ---------------------------------------------------------------------------
// TEntityText

void TEntityText::Fail(const char* Text, const std::string& Name, long Line) const {
  throw Exception(Format(Text, {Name, Line, FDumpName}));
}

xmlEntityPtr TEntityText::Use(xmlDocPtr Doc, const std::string& Name, long Line) {
  xmlEntityPtr entity = xmlGetDocEntity(Doc, BAD_CAST Name.c_str());
  if (entity == nullptr) Fail(SEntityUndeclared, Name, Line);
  if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return entity;
  if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) Fail(SEntityExternal, Name, Line);
  if (!FSizes) FSizes.emplace(Doc);
  const uint64_t size = FSizes->Of(entity);
  if (size > EntityExpansionLimit)
    throw Exception(Format(SEntityTooLarge, {Name, Line, FDumpName, EntityExpansionLimit}));
  const uint64_t allowance =
      EntityExpansionLimit +
      EntityAmplification * static_cast<uint64_t>(std::max<int64_t>(FBytesRead, 0));
  FCharged += size;
  if (FCharged > allowance)
    throw Exception(Format(SEntityBeyondBudget, {Name, Line, FDumpName, allowance}));
  return entity;
}

const TEntityText::TExpansion& TEntityText::Expand(xmlDocPtr Doc, xmlEntityPtr Entity,
                                                   const std::string& Name, long Line, int Depth) {
  if (const auto found = FExpansions.find(Entity); found != FExpansions.end()) return found->second;
  if (Depth > MaxEntityDepth) Fail(SEntityTooDeep, Name, Line);
  TExpansion expansion;
  const std::string_view content = ContentOf(Entity);
  if (Entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
    expansion.Text = content;
  } else if (Entity->children == nullptr) {
    // The XML library builds the nodes of an entity at its first use in an element's
    // content or attribute; one met first in a declared default has none yet, and its
    // replacement text is read here as the library would read it.
    AppendReferences(Doc, content, false, Name, expansion, Line, Depth);
  } else {
    AppendNodes(Doc, Entity->children, expansion, Line, Depth);
  }
  return FExpansions.emplace(Entity, std::move(expansion)).first->second;
}

void TEntityText::AppendNodes(xmlDocPtr Doc, xmlNodePtr First, TExpansion& Out, long Line,
                              int Depth) {
  int level = 0;
  for (xmlNodePtr node = First; node != nullptr;) {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      if (node->content != nullptr) Out.Text += reinterpret_cast<const char*>(node->content);
      break;
    case XML_ENTITY_REF_NODE:
      AppendNested(Doc, reinterpret_cast<const char*>(node->name), Out, Line, Depth);
      break;
    case XML_ELEMENT_NODE:
      Out.HoldsElements = true;
      if (node->children != nullptr) {
        node = node->children;
        ++level;
        continue;
      }
      break;
    default:
      // Comments and processing instructions hold no text.
      break;
    }
    while (node->next == nullptr && level > 0) {
      node = node->parent;
      --level;
    }
    node = node->next;
  }
}

void TEntityText::AppendReferences(xmlDocPtr Doc, std::string_view Text, bool Value,
                                   const std::string& Entity, TExpansion& Out, long Line,
                                   int Depth) {
  for (size_t position = 0; position < Text.size();) {
    const size_t next = Text.find_first_of(Value ? "&" : "&<", position);
    Out.Text.append(Text.substr(position, next - position));
    if (next == std::string_view::npos) return;
    if (Text[next] == '<') {
      // Markup: an element, a comment or a processing instruction, none of which is text
      // where the dump's values are read.
      Fail(SEntityHoldsElements, Entity, Line);
    }
    const size_t semicolon = Text.find(';', next);
    if (semicolon == std::string_view::npos) {
      // Not a reference (the XML library refused such a text where it was declared).
      Out.Text += '&';
      position = next + 1;
      continue;
    }
    const std::string_view name = Text.substr(next + 1, semicolon - next - 1);
    position = semicolon + 1;
    if (!name.empty() && name[0] == '#') {
      // A character reference, decimal or hexadecimal.
      const bool hex = name.size() > 1 && name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t code = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      const bool valid = !digits.empty() && digits.size() <= 8 && error == std::errc() &&
                         end == digits.data() + digits.size();
      if (!valid || !xmlIsCharQ(code)) Fail(SEntityBadCharacter, Entity, Line);
      xmlChar bytes[4];
      const int length = xmlCopyCharMultiByte(bytes, static_cast<int>(code));
      Out.Text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
      continue;
    }
    const std::string entityName(name);
    if (!Value) {
      AppendNested(Doc, entityName, Out, Line, Depth);
      continue;
    }
    const TExpansion& inner = Expand(Doc, Use(Doc, entityName, Line), entityName, Line, Depth + 1);
    if (inner.HoldsElements) Fail(SEntityHoldsElements, entityName, Line);
    Out.Text += inner.Text;
  }
}

void TEntityText::AppendNested(xmlDocPtr Doc, const std::string& Name, TExpansion& Out, long Line,
                               int Depth) {
  xmlEntityPtr nested = xmlGetDocEntity(Doc, BAD_CAST Name.c_str());
  if (nested == nullptr) Fail(SEntityUndeclared, Name, Line);
  if (nested->etype != XML_INTERNAL_GENERAL_ENTITY &&
      nested->etype != XML_INTERNAL_PREDEFINED_ENTITY)
    Fail(SEntityExternal, Name, Line);
  const TExpansion& inner = Expand(Doc, nested, Name, Line, Depth + 1);
  Out.Text += inner.Text;
  Out.HoldsElements = Out.HoldsElements || inner.HoldsElements;
}

void TEntityText::Reference(xmlDocPtr Doc, xmlNodePtr Reference, long Line, std::string* Text) {
  const std::string name = reinterpret_cast<const char*>(Reference->name);
  const long line = Line;
  const TExpansion& expansion = Expand(Doc, Use(Doc, name, line), name, line, 0);
  if (Text != nullptr)
    Text->append(expansion.Text);
  else if (expansion.HoldsElements)
    Fail(SEntityHoldsElements, name, line);
}

bool TEntityText::Attribute(xmlDocPtr Doc, xmlNodePtr Element, const char* LocalName,
                            const char* NamespaceUri, std::string& Value) {
  xmlAttrPtr attribute = xmlHasNsProp(Element, BAD_CAST LocalName, BAD_CAST NamespaceUri);
  if (attribute == nullptr) return false;
  const long line = xmlGetLineNo(Element);
  if (attribute->type == XML_ATTRIBUTE_DECL) {
    // A default of the document type: the XML library keeps its entity references, and its
    // character references to "&", as written.
    const xmlChar* value = reinterpret_cast<xmlAttributePtr>(attribute)->defaultValue;
    TExpansion expansion;
    if (value != nullptr)
      AppendReferences(Doc, reinterpret_cast<const char*>(value), true, LocalName, expansion, line,
                       0);
    Value = std::move(expansion.Text);
    return true;
  }
  TExpansion value;
  for (xmlNodePtr node = attribute->children; node != nullptr; node = node->next) {
    if (node->type == XML_ENTITY_REF_NODE) {
      const std::string name = reinterpret_cast<const char*>(node->name);
      value.Text += Expand(Doc, Use(Doc, name, line), name, line, 0).Text;
    } else if (node->content != nullptr) {
      value.Text += reinterpret_cast<const char*>(node->content);
    }
  }
  Value = std::move(value.Text);
  return true;
}
