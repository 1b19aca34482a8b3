// The wiki model: namespaces, language settings and the article hooks of TmwWiki.
#include "wiki/mwWiki.h"

#include "wiki/mwLanguageSettings.h"
#include "wiki/mwUtils.h"

#include <vector>

namespace {

// The host of the multilingual source-text wiki, whose namespaces all allow subpages.
const char SourceWikiHost[] = "wikisource.org";

// One row of the tables below. Ids may repeat, which gives a namespace a second name.
struct NameSpaceDef {
  int32_t Id;
  const char* Name;
  bool Subpages;
};

// Row order matters: a search by id stops at the first hit, so id 6 gives "File". The "Image" rows
// at the end are reached only by name and must stay behind.
const NameSpaceDef CanonicalDefs[] = {
    {-2, "Media", false},    {-1, "Special", false},      {0, "", false},
    {1, "Talk", true},       {2, "User", true},           {3, "User_talk", true},
    {4, "Project", true},    {5, "Project_talk", true},   {6, "File", false},
    {7, "File_talk", true},  {8, "MediaWiki", false},     {9, "MediaWiki_talk", true},
    {10, "Template", false}, {11, "Template_talk", true}, {12, "Help", false},
    {13, "Help_talk", true}, {14, "Category", false},     {15, "Category_talk", true},
    {6, "Image", false},     {7, "Image_talk", true},
};

// The default namespaces; the flag sets Subpages after adding (id 4 keeps its canonical one).
const NameSpaceDef DefaultDefs[] = {
    {-2, "Media", false},    {-1, "Special", false},      {0, "", false},
    {1, "Talk", true},       {2, "User", true},           {3, "User_talk", true},
    {4, "Wikipedia", false}, {5, "Wikipedia_talk", true}, {6, "File", false},
    {7, "File_talk", true},  {8, "MediaWiki", false},     {9, "MediaWiki_talk", true},
    {10, "Template", false}, {11, "Template_talk", true}, {12, "Help", false},
    {13, "Help_talk", true}, {14, "Category", false},     {15, "Category_talk", true},
    {6, "Image", false},     {7, "Image_talk", true},
};

const std::vector<mwNameSpaceRec>& CanonicalNameSpaces() {
  // Built on first use, so it is ready even for a TmwWiki constructed during static
  // initialisation. The vector is not changed afterwards, which keeps the record pointers handed
  // out by the canonical lookups valid.
  static const std::vector<mwNameSpaceRec> table = [] {
    std::vector<mwNameSpaceRec> t;
    for (const auto& d : CanonicalDefs)
      t.push_back({nullptr, d.Id, d.Name, "", d.Subpages});
    return t;
  }();
  return table;
}

bool SameName(const std::string& a, const char* b, uint32_t len) {
  // Only ASCII letters are folded; bytes of other letters must match exactly.
  return mwStrCompareTextBuf(a, b, len) == 0;
}

const mwLanguageSetting& Setting(int32_t index) {
  // LanguageIndex is a public field, so an index outside the table is mapped to entry 0 instead of
  // being read.
  return mwLanguageSettingsTable[index >= 0 && index < 3 ? index : 0];
}

// The entry of the current setting, else that of "en"; empty outside the range.
template <size_t N>
std::string NameOf(int32_t languageIndex, std::string const (mwLanguageSetting::*names)[N],
                   int32_t index) {
  // N is deduced from the member array, so the range follows the table's own size for days and
  // months alike.
  if (index < 0 || index >= static_cast<int32_t>(N)) return "";
  const std::string& name = (Setting(languageIndex).*names)[index];
  return name.empty() ? (Setting(0).*names)[index] : name;
}

} // namespace

// ---------------------------------------------------------------------------
// Article hooks

TmwWiki::TmwWiki() {
  // BaseUrl is still empty here, so the subpage rule for the source wiki cannot take effect in
  // this call. It needs the namespaces to be added again once BaseUrl is set.
  SetDefaultNameSpaces();
}

TmwWiki::~TmwWiki() {
  ClearNameSpaces();
}

bool TmwWiki::TitleExists(const char* title, int32_t len) {
  return OnTitleExists && OnTitleExists(title, len);
}

TmwArticle* TmwWiki::GetArticleByTitle(const char* title, int32_t len) {
  return OnGetArticleByTitle ? OnGetArticleByTitle(title, len) : nullptr;
}

TmwArticle* TmwWiki::GetArticleById(int64_t) {
  return nullptr;
}

bool TmwWiki::ReleaseArticle(TmwArticle* article) {
  if (!OnReleaseArticle) return false;
  // Preset to true, so a hook that leaves the flag alone counts as having taken the article; it
  // has to clear the flag to decline.
  bool handled = true;
  OnReleaseArticle(article, handled);
  return handled;
}

// ---------------------------------------------------------------------------
// Namespaces

void TmwWiki::ClearNameSpaces() {
  while (FNameSpaces) {
    // The link is read before its record is deleted. Every record pointer obtained earlier,
    // including the one in a parsed mwTitleRec, is invalid after this loop.
    mwNameSpaceRec* next = FNameSpaces->Next;
    delete FNameSpaces;
    FNameSpaces = next;
  }
}

void TmwWiki::SetDefaultNameSpaces() {
  LanguageIndex = 0;
  TitleLinkFlags = 0;
  FirstLetterCase = false;
  ClearNameSpaces();
  // Each new record goes to the front, so later rows win for a repeated id: after this loop id 6
  // is written "Image" and id 7 "Image_talk".
  for (const auto& d : DefaultDefs) {
    mwNameSpaceRec* ns = AddNameSpace(d.Id, d.Name);
    if (d.Subpages) ns->Subpages = true;
  }
}

mwNameSpaceRec* TmwWiki::AddNameSpace(int32_t id, const std::string& name) {
  // The match ignores ASCII case, so adding "file" for an id that has "File" reuses the record and
  // only changes its spelling.
  mwNameSpaceRec* ns = const_cast<mwNameSpaceRec*>(FindNameSpace(id, name));
  if (ns) {
    // The name given last is the one written for the id: move the record to the front,
    // where NameSpaceById looks first.
    mwNameSpaceRec** link = &FNameSpaces;
    // Walking the addresses of the links lets the first record be unlinked like any other. No end
    // test is needed, because FindNameSpace has just found the record in this same list.
    while (*link != ns)
      link = &(*link)->Next;
    *link = ns->Next;
  } else {
    ns = new mwNameSpaceRec;
    ns->Id = id;
  }
  ns->Next = FNameSpaces;
  FNameSpaces = ns;
  ns->LocalName = name;
  // This runs for reused records too, so a Subpages value set by a caller is replaced when the
  // same id and name are added again. BaseUrl is read at this moment only; changing it later does
  // not alter existing records.
  if (const mwNameSpaceRec* canonical = mwCanonicalNameSpaceById(id)) {
    ns->CanonicalName = canonical->CanonicalName;
    ns->Subpages = canonical->Subpages || BaseUrl.find(SourceWikiHost) != std::string::npos;
  } else {
    // Ids without a canonical entry, such as 100, allow subpages, and a new record for one keeps
    // an empty CanonicalName.
    ns->Subpages = true;
  }
  return ns;
}

const mwNameSpaceRec* TmwWiki::NameSpaceById(int32_t id) const {
  // The list runs from newest to oldest, so the first hit carries the name added last for the id.
  for (const mwNameSpaceRec* ns = FNameSpaces; ns; ns = ns->Next)
    if (ns->Id == id) return ns;
  return nullptr;
}

const mwNameSpaceRec* TmwWiki::FindNameSpace(int32_t id, const std::string& name) const {
  for (const mwNameSpaceRec* ns = FNameSpaces; ns; ns = ns->Next)
    if (ns->Id == id && mwStrCompareText(ns->LocalName, name) == 0) return ns;
  return nullptr;
}

const mwNameSpaceRec* TmwWiki::NameSpaceByName(const char* name, uint32_t len) const {
  // Both names of a record are tried before the next one, so the newest record that matches either
  // wins. With the defaults, "file" finds the record added as "Image", whose canonical name is
  // "File".
  for (const mwNameSpaceRec* ns = FNameSpaces; ns; ns = ns->Next)
    if (SameName(ns->CanonicalName, name, len) || SameName(ns->LocalName, name, len)) return ns;
  return nullptr;
}

std::string TmwWiki::NameSpaceName(const mwNameSpaceRec* nameSpace) const {
  if (!nameSpace) return "";
  return nameSpace->LocalName.empty() ? nameSpace->CanonicalName : nameSpace->LocalName;
}

std::string TmwWiki::NameSpaceNameById(int32_t id) const {
  return NameSpaceName(NameSpaceById(id));
}

int32_t TmwWiki::SubjectNameSpaceId(int32_t id) {
  // 3 gives 2; even and negative ids come back unchanged.
  return mwIsTalkNameSpaceId(id) ? id - 1 : id;
}

int32_t TmwWiki::TalkNameSpaceId(int32_t id) {
  // Meaningful for ids from 0 up only: 2 gives 3, but -1 would give 0, the main namespace.
  // mwNameSpaceIdHasTalk tells the two cases apart.
  return mwIsTalkNameSpaceId(id) ? id : id + 1;
}

const mwNameSpaceRec* TmwWiki::SubjectNameSpace(const mwNameSpaceRec* nameSpace) const {
  // No namespace counts as the main one. The result is null when the list has no record for the
  // computed id.
  return NameSpaceById(SubjectNameSpaceId(nameSpace ? nameSpace->Id : 0));
}

const mwNameSpaceRec* TmwWiki::TalkNameSpace(const mwNameSpaceRec* nameSpace) const {
  return NameSpaceById(TalkNameSpaceId(nameSpace ? nameSpace->Id : 0));
}

bool mwIsTalkNameSpaceId(int32_t id) {
  return id > 0 && id % 2 == 1;
}

bool mwNameSpaceIdHasTalk(int32_t id) {
  return id >= 0;
}

bool mwNameSpaceHasTalk(const mwNameSpaceRec* nameSpace) {
  return mwNameSpaceIdHasTalk(nameSpace ? nameSpace->Id : 0);
}

const mwNameSpaceRec* mwCanonicalNameSpaceById(int32_t id) {
  for (const auto& ns : CanonicalNameSpaces())
    if (ns.Id == id) return &ns;
  return nullptr;
}

const mwNameSpaceRec* mwCanonicalNameSpaceByName(const char* name, uint32_t len) {
  for (const auto& ns : CanonicalNameSpaces())
    if (SameName(ns.CanonicalName, name, len)) return &ns;
  return nullptr;
}

bool mwCanonicalNameSpaceIdByName(const char* name, uint32_t len, int32_t& id) {
  const mwNameSpaceRec* ns = mwCanonicalNameSpaceByName(name, len);
  // Id is written only on a hit, so a default the caller put there survives a failed lookup.
  if (ns) id = ns->Id;
  return ns != nullptr;
}

bool mwCanonicalNameSpaceIdBySlice(const mwSliceRec& name, int32_t& id) {
  return mwCanonicalNameSpaceIdByName(name.Text, name.Len, id);
}

// ---------------------------------------------------------------------------
// Language

void TmwWiki::SetLanguage(const std::string& code) {
  for (int32_t i = 0; i < 3; ++i) {
    const mwLanguageSetting& setting = mwLanguageSettingsTable[i];
    // The code is compared exactly, so "DE" does not select "de".
    if (setting.Code != code) continue;
    // The local names go in front of the existing records and become the ones written; the older
    // names stay in the list and still resolve.
    for (const auto& ns : setting.NameSpaces)
      AddNameSpace(ns.Id, ns.LocalName);
    LanguageIndex = i;
    return;
  }
  // An unknown code resets only the index; namespaces added by an earlier call remain.
  LanguageIndex = 0;
}

std::string TmwWiki::GetLanguageCode() const {
  return Setting(LanguageIndex).Code;
}

std::string TmwWiki::GetDayName(int32_t index) const {
  return NameOf(LanguageIndex, &mwLanguageSetting::DayNames, index);
}

std::string TmwWiki::GetShortDayName(int32_t index) const {
  return NameOf(LanguageIndex, &mwLanguageSetting::ShortDayNames, index);
}

std::string TmwWiki::GetMonthName(int32_t month) const {
  // Months count from 1 but the table from 0. Month 0 becomes -1 and month 13 becomes 12, both of
  // which NameOf answers with an empty string.
  return NameOf(LanguageIndex, &mwLanguageSetting::MonthNames, month - 1);
}

std::string TmwWiki::GetShortMonthName(int32_t month) const {
  return NameOf(LanguageIndex, &mwLanguageSetting::ShortMonthNames, month - 1);
}

const char* TmwWiki::GetNumberPairs() const {
  // Unlike the names, this has no fallback to the "en" entry when the current setting's value is
  // empty.
  return Setting(LanguageIndex).NumberPairs;
}
