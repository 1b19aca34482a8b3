// The document's style sheet: rules by selector key, the default rules of every document,
// and the cascade that merges the rules matching an element into its properties: the
// tag's rules once, then each class's, then the whole class list's, then the id's, then
// descendant rules, then the style attribute.
#include "htmlview/CssStyle.h"
#include "htmlview/HtmlLayout.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

// ---------------------------------------------------------------------------
// TStyleList

namespace {

// One counter serves every list in this file, so a version is not shared between two lists: each
// change takes the next number, and an unchanged number means the same list in the same state.
uint64_t gStyleVersion = 0;

} // namespace

// Duplicates are accepted because several rules may share a key. Sorting puts them side by side,
// which ApplyRulesFor and ApplyDescendantRules rely on when they read runs of keys.
TStyleList::TStyleList(TSectionList* owner) : owner(owner), version(++gStyleVersion) {
  SetDuplicates(TDuplicates::dupAccept);
  SetSorted(true);
}

// Split selector keys by their text.
struct TSelectorCache {
  // Keyed by the exact text of the key. A split depends on that text alone, so entries stay right
  // when rules change and Clear leaves the cache in place.
  std::unordered_map<std::string, std::vector<TSelectorRec>> split;
};

// Rules added during a batch, in the order added, and by key (ASCII letters upper-cased,
// as keys compare) the latest of them.
struct TPendingRules {
  // Owns the rules until EndBatch hands them to the list or Clear deletes them.
  std::vector<std::pair<std::string, TObject*>> rules;
  // Borrowed pointers to rules held in the vector above, for lookups by FindRule while the batch
  // is open.
  std::unordered_map<std::string, TProperties*> latest;
};

TStyleList::~TStyleList() {
  Clear();
}

void TStyleList::BeginBatch() {
  // Batches do not nest: a second call keeps the batch already open, and the first EndBatch closes
  // it.
  if (!pendingRules) pendingRules = std::make_unique<TPendingRules>();
}

void TStyleList::EndBatch() {
  if (!pendingRules) return;
  // The batch is taken out first, so the list is no longer in batch mode while it is rebuilt. When
  // the batch goes at the end of the method, only keys and pointers go with it; the rules then
  // belong to the list.
  const std::unique_ptr<TPendingRules> batch = std::move(pendingRules);
  const auto& added = batch->rules;
  // Among equal keys the latest added comes first, as one sorted insertion each gives.
  std::vector<size_t> order(added.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts positions, not entries. Falling back to the position makes the order total, so it does
  // not matter that std::sort is unstable. Keys b, a, b at 0, 1, 2 come out as 1, 2, 0.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int c = CompareStrings(added[a].first, added[b].first);
    return c != 0 ? c < 0 : a > b;
  });
  // Merged with the list, the added rules before equal keys already there.
  std::vector<std::pair<std::string, TObject*>> merged;
  merged.reserve(static_cast<size_t>(GetCount()) + added.size());
  int32_t i = 0;
  for (const size_t a : order) {
    // The strict comparison stops at the first equal key in the list, which lets the added rule go
    // in ahead of it. Both sides ascend, so i never has to move back.
    for (; i < GetCount() && CompareStrings(Get(i), added[a].first) < 0; ++i)
      merged.emplace_back(Get(i), GetObject(i));
    merged.push_back(added[a]);
  }
  for (; i < GetCount(); ++i)
    merged.emplace_back(Get(i), GetObject(i));
  // The base class's Clear drops the entries only. The method of this class would delete the very
  // rules that merged still points to.
  TStringList::Clear();
  // Each entry is appended; a run of equal keys is given last first, since the sorted
  // insertion puts an entry before the equal ones already there.
  for (size_t k = 0; k < merged.size();) {
    size_t end = k + 1;
    while (end < merged.size() && CompareStrings(merged[k].first, merged[end].first) == 0)
      ++end;
    // Testing before the decrement lets the unsigned index count down to k even when k is 0. A run
    // at 0 to 2 is added as 2, 1, 0 and so ends up as 0, 1, 2.
    for (size_t r = end; r-- > k;)
      TStringList::AddObject(merged[r].first, merged[r].second);
    k = end;
  }
}

TProperties* TStyleList::FindRule(const std::string& key) {
  // Pending rules are asked first because EndBatch will place them before equal keys in the list.
  // A caller thus gets the newest rule for the key whether or not a batch is open.
  if (pendingRules) {
    const auto found = pendingRules->latest.find(UpperCase(key));
    if (found != pendingRules->latest.end()) return found->second;
  }
  int32_t index;
  return Find(key, index) ? Rule(index) : nullptr;
}

int32_t TStyleList::RuleCount() const {
  return GetCount() + (pendingRules ? static_cast<int32_t>(pendingRules->rules.size()) : 0);
}

// The reference stays valid while other keys are split later, since an unordered_map does not move
// its elements when it grows.
const std::vector<TSelectorRec>& TStyleList::SplitKey(const std::string& key) {
  if (!selectorCache) selectorCache = std::make_unique<TSelectorCache>();
  auto found = selectorCache->split.find(key);
  if (found == selectorCache->split.end())
    found = selectorCache->split.emplace(key, SplitSelector(key)).first;
  return found->second;
}

// Sorting and searching both go through this comparison, which ignores case. The upper-cased keys
// of a batch and SameTextPrefix have to agree with it, or lookups would miss keys that the list
// treats as equal.
int TStyleList::CompareStrings(const std::string& a, const std::string& b) const {
  return CompareText(a, b);
}

// Deletes the rules as well as the entries, so any pointer got from FindRule, AddCopy or defaults
// is dead afterwards.
void TStyleList::Clear() {
  for (int32_t i = 0; i < GetCount(); ++i)
    delete Rule(i);
  TStringList::Clear();
  if (pendingRules) {
    for (const auto& [key, rule] : pendingRules->rules)
      delete rule;
    // An open batch stays open but starts again empty, so rules added next are still held back
    // until EndBatch.
    pendingRules = std::make_unique<TPendingRules>();
  }
  version = ++gStyleVersion;
  sequence = 10;
  // It pointed at one of the rules just deleted.
  defaults = nullptr;
}

// Numbering restarts at 10 with each Clear. From 10 to 99 the texts have equal width, so they sort
// as text in numeric order.
std::string TStyleList::NextSequence() {
  return IntToStr(sequence++);
}

// Takes ownership of the rule. During a batch the result is -1, because the position is not known
// until EndBatch merges.
int32_t TStyleList::AddObject(const std::string& key, TObject* rule) {
  auto* properties = dynamic_cast<TProperties*>(rule);
  int32_t index = -1;
  if (pendingRules) {
    pendingRules->rules.emplace_back(key, rule);
    // Overwrites an earlier entry for the same key, so the map holds the last one added while the
    // vector keeps them all.
    if (properties) pendingRules->latest[UpperCase(key)] = properties;
  } else {
    index = TStringList::AddObject(key, rule);
  }
  version = ++gStyleVersion;
  if (properties) properties->tag = key;
  return index;
}

// The copy belongs to the list. The returned pointer lets the caller change single values
// afterwards without touching the source rule.
TProperties* TStyleList::AddCopy(const std::string& key, const TProperties& rule) {
  auto* copy = new TProperties;
  copy->CopyValuesFrom(rule);
  AddObject(key, copy);
  return copy;
}

// Changes an existing rule only; when the list has no rule for that state, no rule is created.
void TStyleList::SetLinkStateColor(const std::string& pseudo, int32_t colour) {
  if (TProperties* rule = FindRule("::" + pseudo)) rule->values[piColor] = colour;
  version = ++gStyleVersion;
}

void TStyleList::AddOrModify(const std::string& key, const std::string& propertyName,
                             const std::string& valueText) {
  int index;
  // An unknown property name leaves the list and its version untouched.
  if (!FindPropertyIndex(propertyName, index)) return;
  // A new rule is held here until its value is set, so it is freed if setting the value throws,
  // and is released to the list only at the end.
  std::unique_ptr<TProperties> created;
  TProperties* rule = FindRule(key);
  if (!rule) {
    created = std::make_unique<TProperties>();
    rule = created.get();
  }
  if (index == piColor) {
    int32_t colour;
    if (ParseColor(valueText, false, colour)) {
      rule->values[piColor] = colour;
      // A link colour carries over to the visited and hover states, and a visited colour to hover.
      // A style sheet that sets those states itself must therefore do so after ":link" to keep its
      // own colours.
      if (key == ":link") {
        SetLinkStateColor("hover", colour);
        SetLinkStateColor("visited", colour);
      } else if (key == ":visited") {
        SetLinkStateColor("hover", colour);
      }
    }
  } else {
    rule->SetByIndex(index, valueText);
  }
  if (created) AddObject(key, created.release());
  version = ++gStyleVersion;
  if (owner && key.find(":hover") != std::string::npos) owner->OverLinksActive = true;
  // The nested call has the key "::link", which is not "a", so the recursion stops after one step.
  if (key == "a") AddOrModify("::link", propertyName, valueText);
}

void TStyleList::LoadDefaults(const std::string& fontName, const std::string& monoFontName,
                              int32_t size, int32_t textColour, int32_t linkColour,
                              int32_t visitedColour, int32_t hoverColour, bool underlineLinks,
                              uint8_t charset, int32_t marginHeight, int32_t marginWidth) {
  // Everything loaded before is deleted, so the defaults must be loaded before any document's own
  // rules.
  Clear();
  DefaultFontSize = size;
  // The rule enters the list empty and is filled through the returned pointer. This works because
  // the list stores the pointer and not the values.
  auto add = [this](const char* key) {
    auto* rule = new TProperties;
    AddObject(key, rule);
    return rule;
  };
  // Each copy takes the values as they are at the call, so the source rule must be completely
  // filled first.
  auto copies = [this](const TProperties* rule, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      AddCopy(key, *rule);
  };

  TProperties* p = add("default");
  auto& d = p->values;
  p->defaultFontName = fontName;
  d[piFontFamily] = fontName;
  d[piFontSize] = double(size);
  d[piFontStyle] = "none";
  d[piFontWeight] = "normal";
  d[piTextAlign] = "left";
  d[piTextDecoration] = "none";
  d[piTextTransform] = 0;
  d[piWordWrap] = "normal";
  d[piFontVariant] = "normal";
  d[piColor] = textColour;
  d[piMarginTop] = d[piMarginBottom] = marginHeight;
  d[piMarginLeft] = d[piMarginRight] = marginWidth;
  d[piVisibility] = int32_t(viVisible);
  d[piLetterSpacing] = 0;
  p->charset = charset;
  // Borrowed from the list, which owns the rule; Clear resets it.
  defaults = p;

  p = add("::link");
  p->values[piColor] = linkColour | PaletteFlag();
  p->values[piTextDecoration] = underlineLinks ? "underline" : "none";
  add("::visited")->values[piColor] = visitedColour | PaletteFlag();
  add("::hover")->values[piColor] = hoverColour | PaletteFlag();
  add("null");

  p = add("pre");
  p->values[piFontFamily] = monoFontName;
  // The factor 10.0 keeps the division in floating point: size 12 gives 10.0 and size 10 gives
  // about 8.33.
  p->values[piFontSize] = size * 10.0 / 12;
  p->values[piFontStyle] = "none";
  p->values[piFontWeight] = "normal";
  p->values[piTextDecoration] = "none";

  p = add("p");
  p->values[piMarginTop] = p->values[piMarginBottom] = AutoMark;
  // SplitSelector turns this key into the subject "p" and the ancestor "pre": a paragraph inside
  // "pre" gets no top margin, while other paragraphs keep the automatic one.
  add("p 11pre")->values[piMarginTop] = 0;

  for (const char* key : {"ul", "ol", "menu", "dir"}) {
    p = add(key);
    p->values[piPaddingLeft] = 35;
    p->values[piMarginTop] = p->values[piMarginBottom] = AutoMark;
    p->values[piListStyleType] = "blank";
  }

  p = add("dl");
  p->values[piPaddingLeft] = 0;
  p->values[piMarginTop] = p->values[piMarginBottom] = p->values[piMarginLeft] = 0;
  p->values[piListStyleType] = "none";

  p = add("dd");
  p->values[piPaddingLeft] = 35;
  p->values[piMarginTop] = p->values[piMarginBottom] = 0;

  p = add("blockquote");
  p->values[piPaddingLeft] = 35;
  p->values[piMarginTop] = AutoMark;
  p->values[piMarginBottom] = 14;

  p = add("code");
  p->values[piFontFamily] = monoFontName;
  // Sizes given as text are relative and stay text in the rule. ApplyStyles turns them into points
  // once the element's surrounding size is known.
  p->values[piFontSize] = "0.833em";
  copies(p, {"tt", "kbd", "samp"});

  p = add("b");
  p->values[piFontWeight] = "bold";
  copies(p, {"strong", "th"});

  p = add("sup");
  p->values[piFontSize] = "75%";
  p->values[piVerticalAlign] = "super";
  p = add("sub");
  p->values[piFontSize] = "75%";
  p->values[piVerticalAlign] = "sub";
  add("big")->values[piFontSize] = "1.25em";
  add("small")->values[piFontSize] = "0.75em";
  add("table")->values[piTextAlign] = "none";

  p = add("i");
  p->values[piFontStyle] = "italic";
  copies(p, {"em", "cite", "var", "address"});
  add("u")->values[piTextDecoration] = "underline";
  p = add("s");
  p->values[piTextDecoration] = "line-through";
  copies(p, {"strike"});
  p = add("center");
  p->values[piTextAlign] = "center";
  copies(p, {"caption"});

  p = add("input");
  p->values[piFontFamily] = "Arial Unicode MS, Arial";
  p->values[piFontSize] = "10pt";
  p->values[piFontStyle] = "none";
  p->values[piFontWeight] = "normal";
  p->values[piTextAlign] = "left";
  p->values[piTextDecoration] = "none";
  p->values[piColor] = textColour;
  AddCopy("select", *p);
  // Only the copy gets the other font; the "input" rule keeps its own.
  AddCopy("textarea", *p)->values[piFontFamily] =
      IsWindows9xFamily() ? std::string("Arial Unicode MS, Arial") : monoFontName;

  p = add("hr");
  p->values[piMarginLeft] = p->values[piMarginRight] = 0;
  p->values[piMarginTop] = p->values[piMarginBottom] = 10;

  static const std::pair<const char*, double> headings[] = {{"h1", 24}, {"h2", 18}, {"h3", 14},
                                                            {"h4", 12}, {"h5", 10}, {"h6", 8}};
  for (auto [key, points] : headings) {
    p = add(key);
    // The point sizes in the table hold for a base size of 12 and scale with it: "h1" is 24 at
    // size 12 and 20 at size 10.
    p->values[piFontSize] = size / 12.0 * points;
    p->values[piMarginTop] = p->values[piMarginBottom] = 19;
    p->values[piFontWeight] = "bold";
  }
}

// ---------------------------------------------------------------------------
// Selector keys

std::vector<TSelectorRec> SplitSelector(const std::string& key) {
  // The subject comes first, then its ancestors from the inside outwards. At most nine cuts are
  // made, so a longer key leaves its remaining blanks in the tenth text.
  std::vector<std::string> texts;
  std::string rest = key;
  for (int i = 0; i < 9; ++i) {
    size_t blank = rest.find(' ');
    if (blank == std::string::npos) break;
    texts.push_back(rest.substr(0, blank));
    rest = Trim(rest.substr(blank + 1));
  }
  texts.push_back(rest);
  if (texts.size() >= 2) {
    std::string& second = texts[1];
    // The second text begins with a sequence number, which orders keys but is no part of the
    // selector. Its first character goes unconditionally, then the digits after it: "11pre"
    // becomes "pre", and "12h1" becomes "h1" because digits further in are kept.
    size_t k = second.empty() ? 0 : 1;
    while (k < second.size() && second[k] >= '0' && second[k] <= '9')
      ++k;
    second.erase(0, k);
  }
  std::vector<TSelectorRec> records(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string text = texts[i];
    if (text.find('>') != std::string::npos) {
      text.erase(std::remove(text.begin(), text.end(), '>'), text.end());
      // The mark stands with the ancestor but describes the step up to it, so it is stored on the
      // record before. In "p 10div>", the record of "p" gets child set.
      if (i > 0) records[i - 1].child = true;
    }
    TSelectorRec& r = records[i];
    auto cut = [&text](char mark, std::string& part) {
      size_t at = text.find(mark);
      if (at == std::string::npos) return;
      part = text.substr(at + 1);
      text.erase(at);
    };
    // Each cut removes the tail from its mark on, so the order must be the reverse of how keys are
    // written. "a.x.y#n:hover" loses "hover", then "n", then "x.y", and leaves "a". Several
    // classes stay together with their dots.
    cut(':', r.pseudo);
    cut('#', r.id);
    cut('.', r.className);
    r.tag = text;
  }
  return records;
}

namespace {

// The "."-separated classes of a class list, in their order.
std::vector<std::string> SplitClasses(const std::string& list) {
  std::vector<std::string> classes;
  size_t start = 0;
  for (;;) {
    size_t dot = list.find('.', start);
    classes.push_back(list.substr(start, dot == std::string::npos ? dot : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return classes;
}

std::vector<std::string> SortedClasses(const std::string& list) {
  std::vector<std::string> classes = SplitClasses(list);
  std::sort(classes.begin(), classes.end());
  return classes;
}

// True when Key begins with Prefix, ASCII letters compared without regard to case (as the
// list's keys compare); Key is at least as long as Prefix.
bool SameTextPrefix(const std::string& key, const std::string& prefix) {
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(key[i]);
    unsigned char y = static_cast<unsigned char>(prefix[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

} // namespace

// One-sided: every class of the first list must be in the second, in whatever order. "x.y" is
// contained in "y.z.x", but not the other way round. Case counts here.
bool ClassListContains(const std::string& a, const std::string& b) {
  std::vector<std::string> wanted = SortedClasses(a), present = SortedClasses(b);
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& c) {
    return std::binary_search(present.begin(), present.end(), c);
  });
}

// ---------------------------------------------------------------------------
// The cascade

// The class texts an element is matched with: each of its classes and then the whole
// list when it has several, else its one class; none without a class.
struct TProperties::ClassTexts {
  std::vector<std::string> texts;
  bool Holds(const std::string& c) const {
    // An element without a class holds only the empty class name, so a subject that names a class
    // does not match it.
    if (texts.empty()) return c.empty();
    return std::find(texts.begin(), texts.end(), c) != texts.end();
  }
};

// Assigned values overwrite what is there, so the order of the calls decides the cascade: the rule
// merged last wins, property by property.
void TProperties::MergeRule(const TProperties& rule) {
  for (int i = 0; i < PropCount; ++i) {
    const StyleValue& v = rule.values[i];
    if (!v.IsAssigned()) continue;
    // In this range of the property order, an integer NotSet counts as no value, so a margin or
    // position from an earlier rule survives.
    if (i >= piMarginTop && i <= piLeft && v.IsInteger(NotSet)) continue;
    values[i] = v;
    own[i] = true;
    switch (i) {
    case piFontFamily:
    case piFontSize:
    case piFontStyle:
    case piFontWeight:
    case piTextDecoration:
    case piLetterSpacing:
    case piColor:
    case piBackgroundColor:
      // Called after the new value is stored.
      UpdateLinkStates(i);
      break;
    default:
      break;
    }
  }
  RenewIdentity();
}

// Searches the sorted list alone, so rules still waiting in a batch take no part until EndBatch.
void TProperties::ApplyRulesFor(TStyleList* styles, const std::string& key) {
  int32_t index;
  if (!styles->Find(key, index)) return;
  for (int32_t i = index; i < styles->GetCount(); ++i) {
    if (i > index && styles->Get(i) != key) break;
    MergeRule(*styles->Rule(i));
  }
}

void TProperties::ApplyDescendantRules(TStyleList* styles, const std::string& prefix,
                                       const ClassTexts& classes, int32_t parentIndex) {
  // Only a key whose subject is Prefix itself, or a compound selector beginning with it,
  // followed by its ancestors can be merged: after Prefix comes a blank or the "#", "."
  // or ":" of the rest of the subject. Those keys stand in four runs of the sorted list,
  // taken here in the list's order; keys that merely begin with the same letters (the
  // tag "pre" for the prefix "p", the class ".c10" for ".c1") are never read.
  for (const char after : {' ', '#', '.', ':'}) {
    const std::string start = prefix + after;
    int32_t index;
    // The result is not needed: when the key is absent, index is the place where it would stand,
    // which is where the run begins.
    styles->Find(start, index);
    for (; index < styles->GetCount(); ++index) {
      const std::string key = styles->Get(index);
      // The first key outside the run ends it, since the list is sorted. The length test must come
      // first, because SameTextPrefix reads as many characters as the prefix has.
      if (key.size() < start.size() || !SameTextPrefix(key, start)) break;
      const std::vector<TSelectorRec>& records = styles->SplitKey(key);
      const TSelectorRec& subject = records[0];
      if (subject.tag != tag && !classes.Holds(subject.className) && subject.pseudo != pseudo)
        return;
      // Keys without ancestors are looked up by their full text in ApplyStyles.
      if (records.size() == 1) continue;
      // A subject without a pseudo class fits a plain element or the "link" state. For "hover" and
      // "visited" the subject must name that state itself.
      bool fits = (subject.tag.empty() || subject.tag == tag) &&
                  (subject.className.empty() || classes.Holds(subject.className)) &&
                  (subject.id.empty() || subject.id == id) &&
                  (subject.pseudo == pseudo ||
                   (subject.pseudo.empty() && (pseudo.empty() || pseudo == "link")));
      if (!fits) continue;
      size_t j = 1;
      bool child = subject.child;
      // Walks outwards from the parent, leaving out entry 0. An entry that does not match is
      // passed over unless the step is a direct child. For ancestors "div" then "body" above a
      // nearest "span", the "span" is skipped; with child set on the subject, the search ends
      // there.
      for (int32_t e = std::min(parentIndex, PropStack.GetCount() - 1);
           e >= 1 && j < records.size(); --e) {
        const TProperties& entry = *PropStack.Items(e);
        const TSelectorRec& r = records[j];
        bool match = (r.tag.empty() || r.tag == entry.tag) &&
                     (r.className.empty() || r.className == entry.className ||
                      ClassListContains(r.className, entry.className)) &&
                     (r.id.empty() || r.id == entry.id) &&
                     (r.pseudo.empty() || r.pseudo == entry.pseudo);
        if (match) {
          // Matching the last record means that all ancestors were found. The increment below then
          // ends the loop, so one key is merged at most once per walk.
          if (j == records.size() - 1) MergeRule(*styles->Rule(index));
          child = r.child;
          ++j;
        } else if (child) {
          break;
        }
      }
    }
  }
}

void TProperties::ApplyStyles(TStyleList* styles, const std::string& newTag,
                              const std::string& newClass, const std::string& newId,
                              const std::string& newPseudo, const std::string& newTitle,
                              TProperties* newInlineStyle, int32_t parentIndex) {
  // The element's own names are in place first: descendant matching compares with them.
  tag = newTag;
  className = newClass;
  id = newId;
  pseudo = newPseudo;
  inlineStyle = newInlineStyle;
  // An element without a title keeps the one already there.
  if (!newTitle.empty()) title = newTitle;

  const std::string& t = newTag;
  const std::string& i = newId;
  const std::string& p = newPseudo;
  ClassTexts classes;
  std::string c = Trim(newClass);
  if (c.find('.') != std::string::npos) {
    // "b.a" gives the texts "b", "a" and "b.a". A repeated class is entered once, so its rules are
    // not merged again for the repeat.
    for (const std::string& one : SplitClasses(c))
      if (!one.empty() && !classes.Holds(one)) classes.texts.push_back(one);
    classes.texts.push_back(newClass);
  } else if (!c.empty()) {
    classes.texts.push_back(c);
  }
  const std::vector<std::string>& ks = classes.texts;

  // Taken before any rule is merged, because the rules overwrite the font size and relative sizes
  // refer to the one in force before them.
  const StyleValue& size = values[piFontSize];
  double base = size.IsFloat() && size.AsFloat() > 0 ? size.AsFloat() : DefaultFontSize;

  // Hover and visited merge only rules that name the state; the "link" state also takes the
  // ordinary tag and class rules.
  bool plain = p.empty() || (p != "hover" && p != "visited");
  auto rules = [&](const std::string& key) { ApplyRulesFor(styles, key); };
  // Merged before the rules for "a", so those override the default link colours and underline.
  if (t == "a" && !p.empty()) rules("::" + p);
  if (plain) rules(t);
  if (!p.empty()) rules(":" + p);
  if (plain) {
    // For the tag "p" and classes "x.y" the order is ".x", ".y", ".x.y", then "p.x", "p.y",
    // "p.x.y", so the more specific key has the last word.
    for (const auto& k : ks)
      rules("." + k);
    for (const auto& k : ks)
      rules(t + "." + k);
  }
  if (!p.empty()) {
    rules(t + ":" + p);
    for (const auto& k : ks) {
      rules("." + k + ":" + p);
      rules(t + "." + k + ":" + p);
    }
  }
  if (!i.empty()) {
    rules("#" + i);
    rules(t + "#" + i);
    for (const auto& k : ks)
      rules("." + k + "#" + i);
    if (!p.empty()) {
      rules("#" + i + ":" + p);
      rules(t + "#" + i + ":" + p);
    }
    for (const auto& k : ks)
      rules(t + "." + k + "#" + i);
    if (!p.empty())
      for (const auto& k : ks) {
        rules("." + k + "#" + i + ":" + p);
        rules(t + "." + k + "#" + i + ":" + p);
      }
  }

  if (!t.empty()) ApplyDescendantRules(styles, t, classes, parentIndex);
  // Each text goes in as the only class held, so a subject is compared with the class whose run is
  // being read.
  for (const auto& k : ks)
    ApplyDescendantRules(styles, "." + k, ClassTexts{{k}}, parentIndex);
  ApplyDescendantRules(styles, ":" + p, classes, parentIndex);

  // The style attribute comes after all rules, so it wins over them.
  if (newInlineStyle) MergeRule(*newInlineStyle);
  // Converted once, after all merging, so relative sizes from several rules do not multiply: with
  // a base of 12, a winning "75%" gives 9 points.
  if (values[piFontSize].IsString()) values[piFontSize] = ValueToPoints(values[piFontSize], base);

  if (p == "link") {
    // Comes after the element's own values are complete, including the style attribute.
    ComputeLinkStates(styles, parentIndex);
    inLink = true;
  }
  // Needed even when no rule matched, since the tag, class, id and pseudo class were changed
  // above.
  RenewIdentity();
}
