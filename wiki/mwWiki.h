// The wiki model: one wiki site with its base address, language setting, namespaces and
// first-letter case rule (TmwWiki), the article record every article source hands out
// (TmwArticle), parsed titles (mwTitleRec), and the title parser, title resolution and
// redirect following built on them (implemented with the interwiki list in mwTitle).
//
// TmwWiki has no storage of its own: fetching, testing and releasing articles are
// virtual operations that answer through optional hooks and that the article store over
// a database file overrides.
#pragma once

#include "wiki/mwTypes.h"
#include "wiki/mwWriter.h"

#include <cstdint>
#include <functional>
#include <string>

class TmwArticle {
public:
  virtual ~TmwArticle() = default;

  int64_t Id = 0;
  std::string Title;    // as stored, namespace prefix included, blanks as blanks
  std::string Text;     // the wiki text
  double Timestamp = 0; // last revision as a Julian day number (UTC)
};

// One namespace; the wiki keeps them in a singly linked list, newest first.
struct mwNameSpaceRec {
  mwNameSpaceRec* Next = nullptr;
  int32_t Id = 0;            // -2 Media, -1 Special, 0 main; odd ids above 0 are talk
  std::string CanonicalName; // empty for the main namespace and unknown ids
  std::string LocalName;     // the name the record was added under
  bool Subpages = false;     // titles may name subpages ("/") and parents ("../")
};

// A parsed title. The slices point into the parsed text or, where said, into copies.
struct mwTitleRec {
  mwSliceRec InterWiki;                      // prefix without its ":"; empty when none
  const mwNameSpaceRec* NameSpace = nullptr; // none: no namespace prefix was given
  mwSliceRec Title;                          // blanks and underscores trimmed
  mwSliceRec Fragment;                       // with its leading "#"; empty when none
};

class TmwWiki {
public:
  // Holds the default namespaces, language "en", no base address and no hooks.
  TmwWiki();
  TmwWiki(const TmwWiki&) = delete;
  TmwWiki& operator=(const TmwWiki&) = delete;
  virtual ~TmwWiki();

  std::string BaseUrl;                 // the site's base address (site information "base")
  int32_t LanguageIndex = 0;           // into mwLanguageSettingsTable
  bool FirstLetterCase = false;        // the site capitalises the first letter of titles
  mwTitleLinkFlags TitleLinkFlags = 0; // added to every title the model writes itself
  std::function<bool(const char* title, int32_t len)> OnTitleExists;
  std::function<TmwArticle*(const char* title, int32_t len)> OnGetArticleByTitle;
  std::function<void(TmwArticle* article, bool& handled)> OnReleaseArticle;

  // Article access; the base answers through the hooks (False and none without them).
  virtual bool TitleExists(const char* title, int32_t len);
  virtual TmwArticle* GetArticleByTitle(const char* title, int32_t len);
  virtual TmwArticle* GetArticleById(int64_t id);
  // Hands an article back: True when the hook took it (Handled), False without a hook.
  virtual bool ReleaseArticle(TmwArticle* article);

  // Namespaces.
  const mwNameSpaceRec* GetNameSpaces() const { return FNameSpaces; }
  void ClearNameSpaces();
  // Language "en", empty TitleLinkFlags, no first-letter rule and the default namespaces;
  // BaseUrl stays.
  void SetDefaultNameSpaces();
  // Gives the namespace Id the name Name (adding a record when no record of that id has
  // that name) and makes it the name written for the id. Callers may change Subpages.
  mwNameSpaceRec* AddNameSpace(int32_t id, const std::string& name);
  const mwNameSpaceRec* NameSpaceById(int32_t id) const; // the name added last for the id
  const mwNameSpaceRec* FindNameSpace(int32_t id, const std::string& name) const;
  // The first record whose canonical or local name equals Name (ASCII letters without case).
  const mwNameSpaceRec* NameSpaceByName(const char* name, uint32_t len) const;
  std::string NameSpaceName(const mwNameSpaceRec* nameSpace) const; // local, else canonical
  std::string NameSpaceNameById(int32_t id) const;
  static int32_t SubjectNameSpaceId(int32_t id);
  static int32_t TalkNameSpaceId(int32_t id);
  const mwNameSpaceRec* SubjectNameSpace(const mwNameSpaceRec* nameSpace) const;
  const mwNameSpaceRec* TalkNameSpace(const mwNameSpaceRec* nameSpace) const;

  // Language.
  void SetLanguage(const std::string& code); // "en", "es" or "de"; others give "en"
  std::string GetLanguageCode() const;
  std::string GetDayName(int32_t index) const; // 0 = Sunday; empty outside 0..6
  std::string GetShortDayName(int32_t index) const;
  std::string GetMonthName(int32_t month) const; // 1 = January; empty outside 1..12
  std::string GetShortMonthName(int32_t month) const;
  const char* GetNumberPairs() const;

  // Titles (mwTitle). ParseTitle returns the bytes of Text that form the title, 0 when
  // nothing usable; the slices of Title point into Text.
  uint32_t ParseTitle(const mwSliceRec& text, mwTitleRec& title) const;
  uint32_t ParseTitleBuf(const char* text, uint32_t len, mwTitleRec& title) const;
  uint32_t ParseTitleStr(const std::string& text, mwTitleRec& title) const;
  // Parses Link relative to the page PageTitle (subpages "/x", parents "../x"). Target's
  // slices are new copies (release with mwFreeTitle); Display, when given, is a new copy
  // too (release with mwFreeSlice). False when Link gives no title.
  bool ResolveTitle(const mwTitleRec& pageTitle, const mwSliceRec& link, mwTitleRec& target,
                    mwSliceRec* display = nullptr) const;
  std::string TitleToText(const mwTitleRec& title) const; // normalized, "#" fragment included
  std::string NormalizeTitle(const mwSliceRec& text) const;
  bool IsLanguageLink(const mwTitleRec& title) const;

  // Redirects: "#REDIRECT" or "#WEITERLEITUNG" (any letter case) and a link.
  bool ParseRedirect(const mwSliceRec& text, mwTitleRec& target) const;
  bool ParseRedirectStr(const std::string& text, mwTitleRec& target) const;
  // Follows one redirect of Article when its target exists: the target comes back and
  // the redirect is released; RedirectedFrom and RedirectTarget tell what happened.
  TmwArticle* FollowRedirect(TmwArticle* article, std::string& redirectedFrom,
                             std::string& redirectTarget);
  TmwArticle* FetchArticleByTitle(const std::string& title, std::string& redirectedFrom,
                                  std::string& redirectTarget);
  TmwArticle* FetchArticleById(int64_t id, std::string& redirectedFrom,
                               std::string& redirectTarget);

private:
  mwNameSpaceRec* FNameSpaces = nullptr;
};

bool mwIsTalkNameSpaceId(int32_t id);                     // id > 0 and odd
bool mwNameSpaceIdHasTalk(int32_t id);                    // id >= 0
bool mwNameSpaceHasTalk(const mwNameSpaceRec* nameSpace); // none counts as 0
// The canonical namespaces: -2 "Media" ... 15 "Category_talk", then 6 "Image", 7 "Image_talk".
const mwNameSpaceRec* mwCanonicalNameSpaceById(int32_t id);
const mwNameSpaceRec* mwCanonicalNameSpaceByName(const char* name, uint32_t len);
bool mwCanonicalNameSpaceIdByName(const char* name, uint32_t len, int32_t& id);
bool mwCanonicalNameSpaceIdBySlice(const mwSliceRec& name, int32_t& id);
