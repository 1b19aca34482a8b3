// Titles: the interwiki list, the title parser, resolution of subpage and parent-page
// links, the normalized text of a title, and redirects.
#include "wiki/mwTitle.h"

#include "wiki/mwIs.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace {

// The built-in records as plain text, made into records when the list is first asked for:
// a table of strings would be built by one vast initializer at load time (also slow to
// compile, above all under the sanitizers).
struct InterWikiEntry {
  // Must consist of PrefixSet bytes (ASCII letters, digits, "-"): the title parser reads a prefix
  // as a run of these, so a prefix with another byte would never be found from a link.
  const char* Prefix;
  const char* Url;
  // The language's own name for itself. IsLanguageLink tells a language from a sister project by
  // this field alone: non-empty means language.
  const char* Name;
};

// Rows need no sorting, since Insert puts each record at its sorted place. Should two rows share a
// prefix, the earlier one wins. In each row one of Url and Name is empty.
constexpr InterWikiEntry InterWikiTable[] = {
    {"q", "http://en.wikiquote.org/wiki/$1", ""},
    {"b", "http://en.wikibooks.org/wiki/$1", ""},
    {"n", "http://en.wikinews.org/wiki/$1", ""},
    {"meta", "http://meta.wikimedia.org/wiki/$1", ""},
    {"m", "http://meta.wikimedia.org/wiki/$1", ""},
    {"w", "http://en.wikipedia.org/wiki/$1", ""},
    {"aa", "", "Qafár af"},
    {"ab", "", "Аҧсшәа"},
    {"ace", "", "Acèh"},
    {"af", "", "Afrikaans"},
    {"ak", "", "Akan"},
    {"aln", "", "Gegë"},
    {"als", "", "Alemannisch"},
    {"am", "", "አማርኛ"},
    {"an", "", "Aragonés"},
    {"ang", "", "Ænglisc"},
    {"ar", "", "العربية"},
    {"arc", "", "ܐܪܡܝܐ"},
    {"arn", "", "Mapudungun"},
    {"arz", "", "مصرى"},
    {"as", "", "অসমীয়া"},
    {"ast", "", "Asturianu"},
    {"av", "", "Авар"},
    {"avk", "", "Kotava"},
    {"ay", "", "Aymar aru"},
    {"az", "", "Azərbaycanca"},
    {"ba", "", "Башҡортса"},
    {"bar", "", "Boarisch"},
    {"bat-smg", "", "Žemaitėška"},
    {"bcc", "", "بلوچی مکرانی"},
    {"bcl", "", "Bikol Central"},
    {"be", "", "Беларуская"},
    {"be-tarask", "", "Беларуская (тарашкевіца)"},
    {"be-x-old", "", "Беларуская (тарашкевіца)"},
    {"bg", "", "Български"},
    {"bh", "", "भोजपुरी"},
    {"bi", "", "Bislama"},
    {"bm", "", "Bamanankan"},
    {"bn", "", "বাংলা"},
    {"bo", "", "བོད་ཡིག"},
    {"bpy", "", "ইমার ঠার/বিষ্ণুপ্রিয়া মণিপুরী"},
    {"bqi", "", "بختياري"},
    {"br", "", "Brezhoneg"},
    {"bs", "", "Bosanski"},
    {"bug", "", "ᨅᨔ ᨕᨘᨁᨗ"},
    {"bxr", "", "Буряад"},
    {"ca", "", "Català"},
    {"cbk-zam", "", "Chavacano de Zamboanga"},
    {"cdo", "", "Mìng-dĕ̤ng-ngṳ̄"},
    {"ce", "", "Нохчийн"},
    {"ceb", "", "Cebuano"},
    {"ch", "", "Chamoru"},
    {"cho", "", "Choctaw"},
    {"chr", "", "ᏣᎳᎩ"},
    {"chy", "", "Tsetsêhestâhese"},
    {"ckb", "", "کوردی"},
    {"ckb-latn", "", "Kurdî (latînî)"},
    {"ckb-arab", "", "کوردی (عەرەبی)"},
    {"co", "", "Corsu"},
    {"cps", "", "Capiceño"},
    {"cr", "", "Nēhiyawēwin / ᓀᐦᐃᔭᐍᐏᐣ"},
    {"crh", "", "Qırımtatarca"},
    {"crh-latn", "", "Qırımtatarca (Latin)"},
    {"crh-cyrl", "", "Къырымтатарджа (Кирилл)"},
    {"cs", "", "Česky"},
    {"csb", "", "Kaszëbsczi"},
    {"cu", "", "Словѣ́ньскъ / ⰔⰎⰑⰂⰡⰐⰠⰔⰍⰟ"},
    {"cv", "", "Чӑвашла"},
    {"cy", "", "Cymraeg"},
    {"da", "", "Dansk"},
    {"de", "", "Deutsch"},
    {"de-at", "", "Österreichisches Deutsch"},
    {"de-ch", "", "Schweizer Hochdeutsch"},
    {"de-formal", "", "Deutsch (Sie-Form)"},
    {"diq", "", "Zazaki"},
    {"dk", "", "Dansk (deprecated:da)"},
    {"dsb", "", "Dolnoserbski"},
    {"dv", "", "ދިވެހިބަސް"},
    {"dz", "", "ཇོང་ཁ"},
    {"ee", "", "Eʋegbe"},
    {"el", "", "Ελληνικά"},
    {"eml", "", "Emiliàn e rumagnòl"},
    {"en", "", "English"},
    {"en-gb", "", "British English"},
    {"eo", "", "Esperanto"},
    {"es", "", "Español"},
    {"et", "", "Eesti"},
    {"eu", "", "Euskara"},
    {"ext", "", "Estremeñu"},
    {"fa", "", "فارسی"},
    {"ff", "", "Fulfulde"},
    {"fi", "", "Suomi"},
    {"fiu-vro", "", "Võro"},
    {"fj", "", "Na Vosa Vakaviti"},
    {"fo", "", "Føroyskt"},
    {"fr", "", "Français"},
    {"frc", "", "Français cadien"},
    {"frp", "", "Arpetan"},
    {"frr", "", "Nordfriisk"},
    {"fur", "", "Furlan"},
    {"fy", "", "Frysk"},
    {"ga", "", "Gaeilge"},
    {"gag", "", "Gagauz"},
    {"gan", "", "贛語"},
    {"gan-hans", "", "赣语(简体)"},
    {"gan-hant", "", "贛語(繁體)"},
    {"gd", "", "Gàidhlig"},
    {"gl", "", "Galego"},
    {"glk", "", "گیلکی"},
    {"gn", "", "Avañe'ẽ"},
    {"got", "", "𐌲𐌿𐍄𐌹𐍃𐌺"},
    {"grc", "", "Ἀρχαία ἑλληνικὴ"},
    {"gsw", "", "Alemannisch"},
    {"gu", "", "ગુજરાતી"},
    {"gv", "", "Gaelg"},
    {"ha", "", "هَوُسَ"},
    {"hak", "", "Hak-kâ-fa"},
    {"haw", "", "Hawai`i"},
    {"he", "", "עברית"},
    {"hi", "", "हिन्दी"},
    {"hif", "", "Fiji Hindi"},
    {"hif-deva", "", "फ़ीजी हिन्दी"},
    {"hif-latn", "", "Fiji Hindi"},
    {"hil", "", "Ilonggo"},
    {"ho", "", "Hiri Motu"},
    {"hr", "", "Hrvatski"},
    {"hsb", "", "Hornjoserbsce"},
    {"ht", "", "Kreyòl ayisyen"},
    {"hu", "", "Magyar"},
    {"hy", "", "Հայերեն"},
    {"hz", "", "Otsiherero"},
    {"ia", "", "Interlingua"},
    {"id", "", "Bahasa Indonesia"},
    {"ie", "", "Interlingue"},
    {"ig", "", "Igbo"},
    {"ii", "", "ꆇꉙ"},
    {"ik", "", "Iñupiak"},
    {"ike-cans", "", "ᐃᓄᒃᑎᑐᑦ"},
    {"ike-latn", "", "inuktitut"},
    {"ilo", "", "Ilokano"},
    {"inh", "", "ГІалгІай Ğalğaj"},
    {"io", "", "Ido"},
    {"is", "", "Íslenska"},
    {"it", "", "Italiano"},
    {"iu", "", "ᐃᓄᒃᑎᑐᑦ/inuktitut"},
    {"ja", "", "日本語"},
    {"jbo", "", "Lojban"},
    {"jut", "", "Jysk"},
    {"jv", "", "Basa Jawa"},
    {"ka", "", "ქართული"},
    {"kaa", "", "Qaraqalpaqsha"},
    {"kab", "", "Taqbaylit"},
    {"kg", "", "Kongo"},
    {"ki", "", "Gĩkũyũ"},
    {"kiu", "", "Kırmancki"},
    {"kj", "", "Kwanyama"},
    {"kk", "", "Қазақша"},
    {"kk-arab", "", "قازاقشا (تٴوتە)"},
    {"kk-cyrl", "", "Қазақша (кирил)"},
    {"kk-latn", "", "Qazaqşa (latın)"},
    {"kk-cn", "", "قازاقشا (جۇنگو)"},
    {"kk-kz", "", "Қазақша (Қазақстан)"},
    {"kk-tr", "", "Qazaqşa (Türkïya)"},
    {"kl", "", "Kalaallisut"},
    {"km", "", "ភាសាខ្មែរ"},
    {"kn", "", "ಕನ್ನಡ"},
    {"ko", "", "한국어"},
    {"ko-kp", "", "한국어 (조선)"},
    {"koi", "", "Перем Коми"},
    {"kr", "", "Kanuri"},
    {"krc", "", "Къарачай-Малкъар"},
    {"kri", "", "Krio"},
    {"krj", "", "Kinaray-a"},
    {"ks", "", "कश्मीरी - (كشميري)"},
    {"ksh", "", "Ripoarisch"},
    {"ku", "", "Kurdî"},
    {"ku-latn", "", "Kurdî (latînî)"},
    {"ku-arab", "", "كوردي (عەرەبی)"},
    {"kv", "", "Коми"},
    {"kw", "", "Kernowek"},
    {"ky", "", "Кыргызча"},
    {"la", "", "Latina"},
    {"lad", "", "Ladino"},
    {"lb", "", "Lëtzebuergesch"},
    {"lbe", "", "Лакку"},
    {"lez", "", "Лезги"},
    {"lfn", "", "Lingua Franca Nova"},
    {"lg", "", "Luganda"},
    {"li", "", "Limburgs"},
    {"lij", "", "Líguru"},
    {"lmo", "", "Lumbaart"},
    {"ln", "", "Lingála"},
    {"lo", "", "ລາວ"},
    {"loz", "", "Silozi"},
    {"lt", "", "Lietuvių"},
    {"ltg", "", "Latgaļu"},
    {"lv", "", "Latviešu"},
    {"lzh", "", "文言"},
    {"lzz", "", "Lazuri"},
    {"mai", "", "मैथिली"},
    {"map-bms", "", "Basa Banyumasan"},
    {"mdf", "", "Мокшень"},
    {"mg", "", "Malagasy"},
    {"mh", "", "Ebon"},
    {"mhr", "", "Олык Марий"},
    {"mi", "", "Māori"},
    {"mk", "", "Македонски"},
    {"ml", "", "മലയാളം"},
    {"mn", "", "Монгол"},
    {"mo", "", "Молдовеняскэ"},
    {"mr", "", "मराठी"},
    {"mrj", "", "Кырык мары"},
    {"ms", "", "Bahasa Melayu"},
    {"mt", "", "Malti"},
    {"mus", "", "Mvskoke"},
    {"mwl", "", "Mirandés"},
    {"my", "", "မြန်မာဘာသာ"},
    {"myv", "", "Эрзянь"},
    {"mzn", "", "مازِرونی"},
    {"na", "", "Dorerin Naoero"},
    {"nah", "", "Nāhuatl"},
    {"nan", "", "Bân-lâm-gú"},
    {"nap", "", "Nnapulitano"},
    {"nb", "", "Norsk (bokmål)"},
    {"nds", "", "Plattdüütsch"},
    {"nds-nl", "", "Nedersaksisch"},
    {"ne", "", "नेपाली"},
    {"new", "", "नेपाल भाषा"},
    {"ng", "", "Oshiwambo"},
    {"niu", "", "Niuē"},
    {"nl", "", "Nederlands"},
    {"nn", "", "Norsk (nynorsk)"},
    {"no", "", "Norsk (bokmål)"},
    {"nov", "", "Novial"},
    {"nrm", "", "Nouormand"},
    {"nso", "", "Sesotho sa Leboa"},
    {"nv", "", "Diné bizaad"},
    {"ny", "", "Chi-Chewa"},
    {"oc", "", "Occitan"},
    {"om", "", "Oromoo"},
    {"or", "", "ଓଡ଼ିଆ"},
    {"os", "", "Иронау"},
    {"pa", "", "ਪੰਜਾਬੀ"},
    {"pag", "", "Pangasinan"},
    {"pam", "", "Kapampangan"},
    {"pap", "", "Papiamentu"},
    {"pcd", "", "Picard"},
    {"pdc", "", "Deitsch"},
    {"pdt", "", "Plautdietsch"},
    {"pfl", "", "Pälzisch"},
    {"pi", "", "पािऴ"},
    {"pih", "", "Norfuk / Pitkern"},
    {"pl", "", "Polski"},
    {"pms", "", "Piemontèis"},
    {"pnb", "", "پنجابی"},
    {"pnt", "", "Ποντιακά"},
    {"prg", "", "Prūsiskan"},
    {"ps", "", "پښتو"},
    {"pt", "", "Português"},
    {"pt-br", "", "Português do Brasil"},
    {"qu", "", "Runa Simi"},
    {"rgn", "", "Rumagnôl"},
    {"rif", "", "Tarifit"},
    {"rm", "", "Rumantsch"},
    {"rmy", "", "Romani"},
    {"rn", "", "Kirundi"},
    {"ro", "", "Română"},
    {"roa-rup", "", "Armãneashce"},
    {"roa-tara", "", "Tarandíne"},
    {"ru", "", "Русский"},
    {"rue", "", "Русиньскый"},
    {"ruq", "", "Vlăheşte"},
    {"ruq-cyrl", "", "Влахесте"},
    {"ruq-latn", "", "Vlăheşte"},
    {"rw", "", "Kinyarwanda"},
    {"sa", "", "संस्कृत"},
    {"sah", "", "Саха тыла"},
    {"sc", "", "Sardu"},
    {"scn", "", "Sicilianu"},
    {"sco", "", "Scots"},
    {"sd", "", "سنڌي"},
    {"sdc", "", "Sassaresu"},
    {"se", "", "Sámegiella"},
    {"sei", "", "Cmique Itom"},
    {"sg", "", "Sängö"},
    {"sh", "", "Srpskohrvatski / Српскохрватски"},
    {"shi", "", "Taclḥit"},
    {"si", "", "සිංහල"},
    {"simple", "", "Simple English"},
    {"sk", "", "Slovenčina"},
    {"sl", "", "Slovenščina"},
    {"sli", "", "Schläsch"},
    {"sm", "", "Gagana Samoa"},
    {"sma", "", "Åarjelsaemien"},
    {"sn", "", "chiShona"},
    {"so", "", "Soomaaliga"},
    {"sq", "", "Shqip"},
    {"sr", "", "Српски / Srpski"},
    {"sr-ec", "", "Српски (ћирилица)"},
    {"sr-el", "", "Srpski (latinica)"},
    {"srn", "", "Sranantongo"},
    {"ss", "", "SiSwati"},
    {"st", "", "Sesotho"},
    {"stq", "", "Seeltersk"},
    {"su", "", "Basa Sunda"},
    {"sv", "", "Svenska"},
    {"sw", "", "Kiswahili"},
    {"szl", "", "Ślůnski"},
    {"ta", "", "தமிழ்"},
    {"tcy", "", "ತುಳು"},
    {"te", "", "తెలుగు"},
    {"tet", "", "Tetun"},
    {"tg", "", "Тоҷикӣ"},
    {"tg-cyrl", "", "Тоҷикӣ"},
    {"tg-latn", "", "tojikī"},
    {"th", "", "ไทย"},
    {"ti", "", "ትግርኛ"},
    {"tk", "", "Türkmençe"},
    {"tl", "", "Tagalog"},
    {"tn", "", "Setswana"},
    {"to", "", "lea faka-Tonga"},
    {"tokipona", "", "Toki Pona"},
    {"tp", "", "Toki Pona (deprecated:tokipona)"},
    {"tpi", "", "Tok Pisin"},
    {"tr", "", "Türkçe"},
    {"ts", "", "Xitsonga"},
    {"tt", "", "Татарча/Tatarça"},
    {"tt-cyrl", "", "Татарча"},
    {"tt-latn", "", "Tatarça"},
    {"tum", "", "chiTumbuka"},
    {"tw", "", "Twi"},
    {"ty", "", "Reo Mā`ohi"},
    {"tyv", "", "Тыва дыл"},
    {"udm", "", "Удмурт"},
    {"ug", "", "ئۇيغۇرچە / Uyghurche"},
    {"ug-arab", "", "ئۇيغۇرچە"},
    {"ug-latn", "", "Uyghurche"},
    {"uk", "", "Українська"},
    {"ur", "", "اردو"},
    {"uz", "", "O'zbek"},
    {"ve", "", "Tshivenda"},
    {"vec", "", "Vèneto"},
    {"vep", "", "Vepsan kel'"},
    {"vi", "", "Tiếng Việt"},
    {"vls", "", "West-Vlams"},
    {"vmf", "", "Mainfränkisch"},
    {"vo", "", "Volapük"},
    {"vot", "", "Vaďďa"},
    {"vro", "", "Võro"},
    {"wa", "", "Walon"},
    {"war", "", "Winaray"},
    {"wo", "", "Wolof"},
    {"wuu", "", "吴语"},
    {"xal", "", "Хальмг"},
    {"xh", "", "isiXhosa"},
    {"xmf", "", "მარგალური"},
    {"yi", "", "ייִדיש"},
    {"yo", "", "Yorùbá"},
    {"yue", "", "粵語"},
    {"za", "", "Vahcuengh"},
    {"zea", "", "Zeêuws"},
    {"zh", "", "中文"},
    {"zh-classical", "", "文言"},
    {"zh-cn", "", "中文(中国大陆)"},
    {"zh-hans", "", "中文(简体)"},
    {"zh-hant", "", "中文(繁體)"},
    {"zh-hk", "", "中文(香港)"},
    {"zh-min-nan", "", "Bân-lâm-gú"},
    {"zh-mo", "", "中文(澳門)"},
    {"zh-my", "", "中文(马来西亚)"},
    {"zh-sg", "", "中文(新加坡)"},
    {"zh-tw", "", "中文(台灣)"},
    {"zh-yue", "", "粵語"},
    {"zu", "", "isiZulu"},
};
// Adding or removing a row stops the build until this count is changed to match.
static_assert(std::size(InterWikiTable) == 374);

// Byte classes of the title parser; every byte from 0x80 up is in the last three.
constexpr mwCharSet BlankSet = mwCharSet::Of("\t _");
// Neither blanks nor ":" belong to a prefix, so the run ends right where the parser then looks for
// blanks and the colon.
constexpr mwCharSet PrefixSet = mwCharSet::Of("-") + mwCharSet::Range('0', '9') +
                                mwCharSet::Range('A', 'Z') + mwCharSet::Range('a', 'z');
// Starts at 0x20, so a tab or line break ends a name or title even though a tab counts as a blank
// around it. "/" is included, which lets subpage paths through, and "#" is left out because it
// begins the fragment.
constexpr mwCharSet NameSpaceSet = mwCharSet::Range(0x20, 0xFF) - mwCharSet::Of("#:<>[]{|}\x7F");
// With ":" allowed, a title such as "Foo: Bar" stays whole when "Foo" is not a namespace.
constexpr mwCharSet TitleSet = NameSpaceSet + mwCharSet::Of(":");
// Unlike a title, a fragment may hold "#", ":", "<" and ">", so "#a#b" is one fragment.
constexpr mwCharSet FragmentSet = mwCharSet::Range(0x20, 0xFF) - mwCharSet::Of("[]{|}\x7F");

// Orders the list while it is filled. It must sort exactly as ComparePrefixSlice does, because the
// list is built with this comparison and searched with the other.
int32_t ComparePrefixText(const void* item, const void* key) {
  return CompareText(static_cast<const mwInterWikiRec*>(item)->Prefix,
                     static_cast<const mwInterWikiRec*>(key)->Prefix);
}

// Takes the key as a slice, so that looking up a prefix inside wiki text needs no record or string
// of its own. The list's item comes first, the key second.
int32_t ComparePrefixSlice(const void* item, const void* key) {
  return mwStrCompareSlice(static_cast<const mwInterWikiRec*>(item)->Prefix,
                           *static_cast<const mwSliceRec*>(key));
}

// The record found stays owned by the list. An empty prefix, which stands for "no interwiki part",
// is answered without touching the list.
const mwInterWikiRec* FindInterWikiSlice(const mwSliceRec& prefix) {
  if (prefix.Len == 0) return nullptr;
  int32_t index;
  const mwInterWikiList& list = InterWikiList();
  return list.Find(&prefix, ComparePrefixSlice, index) ? list.Item(index) : nullptr;
}

// Inserts a copy of Rec at its sorted place unless its prefix is in the list already.
const mwInterWikiRec* Insert(mwInterWikiList& list, const mwInterWikiRec& rec) {
  int32_t index;
  // The record already there is returned unchanged and Rec's Url and Name are dropped, so a later
  // addition cannot replace a built-in entry. When nothing is found, Find has left the sorted
  // insertion place in index.
  if (list.Find(&rec, ComparePrefixText, index)) return list.Item(index);
  // The unique_ptr frees the copy if list.Insert raises. Only after the insertion has succeeded
  // does release leave ownership to the list, whose Notify deletes the record.
  auto copy = std::make_unique<mwInterWikiRec>(rec);
  list.Insert(index, copy.get());
  return copy.release();
}

// The length is tested first, so at the end of the text the answer is False and no byte is read.
bool Next(const mwSliceRec& s, char c) {
  return s.Len > 0 && s.Text[0] == c;
}

// A new slice holding the bytes of the given pieces one after the other.
mwSliceRec Concat(std::initializer_list<std::string_view> pieces) {
  // The pieces are gathered before the slice is made, so they may be views into any text that
  // lives through the call. The result is owned by the caller and freed with mwFreeSlice.
  std::string all;
  for (auto p : pieces)
    all += p;
  return mwNewSliceFromStr(all);
}

} // namespace

// ---------------------------------------------------------------------------
// Interwiki list

mwInterWikiList::~mwInterWikiList() {
  // Clearing has to happen here and not be left to the base destructor: by then virtual calls no
  // longer reach this class's Notify, and the records would not be deleted.
  Clear();
}

// The list owns its records, and this is where they are freed. Other notifications, such as an
// item being added or extracted, leave the record alive.
void mwInterWikiList::Notify(void* item, TListNotification action) {
  if (action == TListNotification::lnDeleted) delete static_cast<mwInterWikiRec*>(item);
}

mwInterWikiList& InterWikiList() {
  // The lambda runs once, on the first call, and the language makes other threads wait until the
  // list is filled. The reference is set only after that, so no caller sees a half-filled list.
  static mwInterWikiList& list = []() -> mwInterWikiList& {
    static mwInterWikiList instance;
    // Insert is given the instance directly. Going through AddInterWiki would call InterWikiList
    // again while its static is still being initialized, which C++ leaves undefined.
    for (const InterWikiEntry& entry : InterWikiTable)
      Insert(instance, mwInterWikiRec{entry.Prefix, entry.Url, entry.Name});
    return instance;
  }();
  return list;
}

// Rec is copied, so the caller keeps its own. The pointer returned belongs to the list and may be
// an older record with the same prefix.
const mwInterWikiRec* AddInterWiki(const mwInterWikiRec& rec) {
  return Insert(InterWikiList(), rec);
}

// Answers nullptr both for a title without an interwiki part and for a prefix that is not in the
// list.
const mwInterWikiRec* FindInterWiki(const mwTitleRec& title) {
  return FindInterWikiSlice(title.InterWiki);
}

// Tried in this order by ParseRedirect, first match wins. A new keyword must begin with "#", since
// ParseRedirect turns away text with any other first byte before it looks here.
const char* const mwRedirectKeywords[2] = {"#REDIRECT", "#WEITERLEITUNG"};

// ---------------------------------------------------------------------------
// Title copies

mwTitleRec mwNewTitle(const mwTitleRec& title) {
  mwTitleRec copy;
  // The namespace record is shared, not copied, and mwFreeTitle leaves it alone. Only the three
  // slices become the copy's own.
  copy.NameSpace = title.NameSpace;
  copy.InterWiki = mwCopySlice(title.InterWiki);
  copy.Title = mwCopySlice(title.Title);
  copy.Fragment = mwCopySlice(title.Fragment);
  return copy;
}

// Only for titles that own their slices, from mwNewTitle or ResolveTitle. A title filled by
// ParseTitle points into the parsed text and must not be passed here.
void mwFreeTitle(mwTitleRec& title) {
  mwFreeSlice(title.InterWiki);
  mwFreeSlice(title.Title);
  mwFreeSlice(title.Fragment);
}

// ---------------------------------------------------------------------------
// The title parser

uint32_t TmwWiki::ParseTitle(const mwSliceRec& text, mwTitleRec& title) const {
  // Answers how many bytes of Text the title takes, or 0 when there is none. Title's slices point
  // into Text, which must outlive them, and after a 0 some fields may already be overwritten. For
  // "w:Talk:Foo_bar #Sec ]]", with Talk a known namespace, the parts are "w", Talk, "Foo_bar" and
  // "#Sec", and the result is 20, which leaves "]]" unread.
  if (text.Len == 0) return 0;
  mwSliceRec s = text;
  mwSkipSet(s, BlankSet);
  // A leading colon is remembered because it changes the meaning of a missing namespace further
  // down.
  bool leadingColon = mwEatChar(s, ':') == 1;
  if (leadingColon) mwSkipSet(s, BlankSet);

  // Kept to go back to: if the run is no interwiki prefix, the same bytes are read again as a
  // namespace or title.
  mwSliceRec p = s;
  // Relies on braces evaluating left to right: the start is taken before mwSkipSet moves s past
  // the run. The name, run and slices below are built the same way.
  mwSliceRec prefix{s.Text, mwSkipSet(s, PrefixSet)};
  mwSkipSet(s, BlankSet);
  // Interwiki is tried before namespaces, so a word that is both is taken as the interwiki prefix.
  // Blanks between prefix and colon are allowed, and a prefix not in the list is put back into the
  // text.
  if (prefix.Len > 0 && Next(s, ':') && FindInterWikiSlice(prefix)) {
    title.InterWiki = prefix;
    mwSliceNext(s);
  } else {
    title.InterWiki = {};
    s = p;
  }

  // The second point to go back to, used when the text before the colon names no namespace.
  mwSliceRec q = s;
  mwSkipSet(s, BlankSet);
  mwSliceRec name{s.Text, mwSkipSet(s, NameSpaceSet)};
  const mwNameSpaceRec* nameSpace = nullptr;
  if (name.Len > 0 && Next(s, ':')) {
    // The run may end in blanks, so that "Talk :Foo" finds the same namespace as "Talk:Foo".
    mwTrimSlice(name, BlankSet);
    nameSpace = NameSpaceByName(name.Text, name.Len);
  }
  if (nameSpace) {
    title.NameSpace = nameSpace;
    mwSliceNext(s);
  } else {
    // Null means that no namespace was written, which ResolveTitle needs to know for subpage
    // links. A leading colon asks for namespace 0 outright, so ":/Foo" is never taken as a
    // subpage.
    title.NameSpace = leadingColon ? NameSpaceById(0) : nullptr;
    s = q;
  }
  // A colon left where the title should begin is an error: "w::Foo" arrives here as ":Foo" and is
  // refused.
  if (Next(s, ':')) return 0;

  mwSkipSet(s, BlankSet);
  mwSliceRec run{s.Text, mwSkipSet(s, TitleSet)};
  // Taken before trimming, so trailing blanks count as read. For "Foo ]]" the title is "Foo" but
  // the result is 4, and the caller finds "]]" right behind it.
  const char* end = s.Text;
  mwTrimRightLen(run.Text, run.Len, BlankSet);
  title.Title = run;

  title.Fragment = {};
  if (Next(s, '#')) {
    // The fragment keeps its "#", hence the length starting at 1. A bare "#" is therefore a
    // fragment of length 1 and passes the emptiness test below.
    mwSliceRec fragment{s.Text, 1};
    mwSliceNext(s);
    fragment.Len += mwSkipSet(s, FragmentSet);
    end = s.Text;
    mwTrimRightLen(fragment.Text, fragment.Len, BlankSet);
    title.Fragment = fragment;
  }
  // A namespace alone is not enough, so "Talk:" gives 0, while an interwiki prefix alone, as in
  // "w:", is accepted.
  if (title.InterWiki.Len == 0 && title.Title.Len == 0 && title.Fragment.Len == 0) return 0;
  return static_cast<uint32_t>(end - text.Text);
}

uint32_t TmwWiki::ParseTitleBuf(const char* text, uint32_t len, mwTitleRec& title) const {
  return ParseTitle({text, len}, title);
}

// Title points into the string's buffer, so Text must not be a temporary that dies before Title is
// used.
uint32_t TmwWiki::ParseTitleStr(const std::string& text, mwTitleRec& title) const {
  return ParseTitle(mwMakeSlice(text), title);
}

// ---------------------------------------------------------------------------
// Resolution, text forms and language links

bool TmwWiki::ResolveTitle(const mwTitleRec& pageTitle, const mwSliceRec& link, mwTitleRec& target,
                           mwSliceRec* display) const {
  // On True, Target owns its slices (mwFreeTitle), and so does Display when it is asked for
  // (mwFreeSlice). On False neither has been touched. Target is overwritten without being freed,
  // so it must not own anything on entry.
  mwTitleRec l;
  if (ParseTitle(link, l) == 0) return false;
  const mwNameSpaceRec* pageNameSpace = pageTitle.NameSpace;
  // Relative links exist only where the page's namespace has subpages, and only for links written
  // without a namespace or leading colon. Other links fall through to the plain copy at the end.
  if (!l.NameSpace && pageNameSpace && pageNameSpace->Subpages) {
    std::string_view page = mwSliceView(pageTitle.Title);
    std::string_view fragment = mwSliceView(l.Fragment);
    if (l.Title.Len > 0 && l.Title.Text[0] == '/') {
      // A subpage of the current page.
      std::string_view t = mwSliceView(l.Title);
      // On page "A", "/Sub" and "/Sub/" both lead to "A/Sub". The trailing slash only alters the
      // display: "/Sub" is shown as written, "/Sub/" as "Sub".
      while (!t.empty() && t.back() == '/')
        t.remove_suffix(1);
      bool slashesDropped = t.size() < l.Title.Len;
      // Empty when the title was nothing but slashes. Otherwise t still begins with the "/" tested
      // above, and that one is dropped because Concat adds its own.
      std::string_view sub = t.empty() ? t : t.substr(1);
      while (!sub.empty() && (sub[0] == ' ' || sub[0] == '\t'))
        sub.remove_prefix(1);
      target = {};
      target.NameSpace = pageNameSpace;
      target.Title = Concat({page, "/", sub});
      target.Fragment = mwCopySlice(l.Fragment);
      if (display) {
        std::string_view shown = slashesDropped && !t.empty() ? t.substr(1) : t;
        // Only slashes and no fragment leave nothing to show, so the full page name with a closing
        // "/" is shown instead.
        if (shown.empty() && fragment.empty())
          *display = Concat({pageNameSpace->CanonicalName, ":", page, "/"});
        else
          *display = Concat({shown, fragment});
      }
      return true;
    }
    // Looks at the link as written, not at the parsed title, so "../" counts only at the very
    // first byte. With a blank before it the link is an ordinary title.
    std::string_view rest = mwSliceView(link);
    if (rest.substr(0, 3) == "../") {
      // A page above the current one: each "../" climbs one level.
      rest.remove_prefix(3);
      std::string_view base = page;
      // Shortens base to its last "/" and keeps that slash, so that a name can be put right behind
      // it: "A/B/C" becomes "A/B/". Without a slash base becomes empty and the answer is False.
      auto cut = [&base]() {
        size_t slash = base.rfind('/');
        base = slash == std::string_view::npos ? std::string_view() : base.substr(0, slash + 1);
        return slash != std::string_view::npos;
      };
      bool wasCut = cut();
      while (wasCut && rest.substr(0, 3) == "../") {
        // The kept slash has to go before the next cut, or rfind would find it again and base
        // would never get shorter. On page "A/B/C", "../../X" goes from "A/B/" to "A/B" to "A/"
        // and ends as "A/X".
        base.remove_suffix(1);
        rest.remove_prefix(3);
        wasCut = cut();
      }
      // The link climbs above the top page, as "../X" does on page "A", and has no target.
      if (base.empty()) return false;
      // A bare "../" means the parent itself: on "A/B" the target is "A", without the slash.
      if (rest.empty()) base.remove_suffix(1);
      // The fragment is cut off here because it goes into its own field from the parsed link.
      // Without a "#", find gives npos and the whole rest is taken.
      std::string_view named = rest.substr(0, rest.find('#'));
      target = {};
      target.NameSpace = pageNameSpace;
      target.Title = Concat({base, named});
      target.Fragment = mwCopySlice(l.Fragment);
      if (display) {
        std::string nsName = NameSpaceName(pageNameSpace);
        *display = nsName.empty() ? Concat({base, rest}) : Concat({nsName, ":", base, rest});
      }
      return true;
    }
  }
  // The parsed title points into Link, so it is copied for the caller. Its NameSpace stays null
  // when the link named none.
  target = mwNewTitle(l);
  if (display) *display = mwCopySlice(link);
  return true;
}

std::string TmwWiki::TitleToText(const mwTitleRec& title) const {
  // Added in 64 bits, since two 32-bit lengths could wrap, and capped at 2^20 below so that the
  // cast and the negation fit: 12 and 5 bytes give -17. Prefix and namespace are not counted, so
  // this is an estimate and not a limit.
  uint64_t expected = uint64_t(title.Title.Len) + title.Fragment.Len;
  int32_t size =
      expected == 0 ? 0 : -static_cast<int32_t>(expected < (1u << 20) ? expected : 1u << 20);
  TmwWriter writer(size);
  // The fragment is kept here, unlike in FollowRedirect, which needs a name to fetch by.
  writer.AddTitleLink(title, *this, TitleLinkFlags | tlNoPath);
  return writer.GetAsString();
}

std::string TmwWiki::NormalizeTitle(const mwSliceRec& text) const {
  mwTitleRec title;
  // The whole text must be one title. "Foo|bar" parses for 3 of its 7 bytes and gives "", while
  // trailing spaces are counted as read and do no harm.
  if (text.Len == 0 || ParseTitle(text, title) != text.Len) return "";
  return TitleToText(title);
}

bool TmwWiki::IsLanguageLink(const mwTitleRec& title) const {
  if (title.InterWiki.Len == 0) return false;
  const mwInterWikiRec* rec = FindInterWiki(title);
  // "de" has a Name and is a language link; "w" has only a Url and is not. An unknown prefix gives
  // False.
  return rec && !rec->Name.empty();
}

// ---------------------------------------------------------------------------
// Redirects

bool TmwWiki::ParseRedirect(const mwSliceRec& text, mwTitleRec& target) const {
  // The keyword must stand at the very start, since no blanks or line breaks are skipped. Target
  // points into Text and holds a redirect only on True: a link that was tried and refused may have
  // left its parts there.
  mwSliceRec s = text;
  // Every keyword starts with "#", which no other character folds to.
  if (s.Len == 0 || s.Text[0] != '#') return false;
  uint32_t keyword = 0;
  for (const char* k : mwRedirectKeywords) {
    keyword = mwBeginsWithFolded(s.Text, s.Len, k, static_cast<uint32_t>(std::strlen(k)));
    if (keyword) break;
  }
  if (keyword == 0) return false;
  mwSliceAdvance(s, keyword);
  // The target need not follow the keyword directly. A link that does not parse or is not closed
  // is passed over and the next "[[" is tried: "#REDIRECT [[|x]] [[Foo]]" gives "Foo".
  while (s.Len > 0) {
    mwSkipUntil(s, TmwIs::LinkOpen);
    if (s.Len == 0) return false;
    // Stepping past the "[[" even when the title then fails is what lets the loop move on and end.
    mwSliceAdvance(s, 2);
    uint32_t n = ParseTitle(s, target);
    if (n > 0) {
      mwSliceAdvance(s, n);
      // The title must run right up to "|" or "]]". If it stops at some other byte, this is not
      // taken as the target.
      if (Next(s, '|') || TmwIs::LinkClose(s)) return true;
    }
  }
  return false;
}

// Target points into the string, so Text must stay alive and unchanged as long as Target is used.
bool TmwWiki::ParseRedirectStr(const std::string& text, mwTitleRec& target) const {
  return ParseRedirect(mwMakeSlice(text), target);
}

TmwArticle* TmwWiki::FollowRedirect(TmwArticle* article, std::string& redirectedFrom,
                                    std::string& redirectTarget) {
  // Takes over Article and answers the article that the caller must release in its place. Both
  // strings stay empty unless a redirect was really followed, so the caller can tell the cases
  // apart by them.
  redirectedFrom.clear();
  redirectTarget.clear();
  if (!article) return nullptr;
  // The caller gets the article back only through the result: when anything below
  // raises (a database error while fetching the target, say), hand it back first.
  try {
    mwTitleRec target;
    // Only this article is examined, not the one fetched below. One redirect is followed at most,
    // and pages that redirect to each other cannot cause an endless loop.
    if (!ParseRedirectStr(article->Text, target)) return article;
    TmwWriter writer;
    // The fragment names a place inside the page and would spoil the lookup by title, so it is
    // left out here and kept in redirectTarget.
    writer.AddTitleLink(target, *this, TitleLinkFlags | tlNoPath | tlNoFragment);
    std::string name = writer.GetAsString();
    if (name.empty()) return article;
    TmwArticle* found = GetArticleByTitle(name.data(), static_cast<int32_t>(name.size()));
    // When the target page does not exist the redirect page itself is returned, with both strings
    // still empty.
    if (!found) return article;
    // Both strings must be filled before the release below: the title is the article's own, and
    // target's slices point into its Text.
    redirectedFrom = article->Title;
    redirectTarget = TitleToText(target);
    ReleaseArticle(article);
    return found;
  } catch (...) {
    ReleaseArticle(article);
    throw;
  }
}

TmwArticle* TmwWiki::FetchArticleByTitle(const std::string& title, std::string& redirectedFrom,
                                         std::string& redirectTarget) {
  // Cleared before the fetch as well, so that the strings hold nothing from an earlier call if
  // GetArticleByTitle raises.
  redirectedFrom.clear();
  redirectTarget.clear();
  TmwArticle* article = GetArticleByTitle(title.data(), static_cast<int32_t>(title.size()));
  return FollowRedirect(article, redirectedFrom, redirectTarget);
}

TmwArticle* TmwWiki::FetchArticleById(int64_t id, std::string& redirectedFrom,
                                      std::string& redirectTarget) {
  redirectedFrom.clear();
  redirectTarget.clear();
  // An id without an article needs no test here, as FollowRedirect passes nullptr through.
  return FollowRedirect(GetArticleById(id), redirectedFrom, redirectTarget);
}
