#!/usr/bin/env python3
"""Writes sample-pages-articles.xml.bz2: a small MediaWiki export for tests, benchmarks
and the README's main job. The pages exercise templates, parser functions, magic words,
tables, references, formulas, source code, redirects, categories, several namespaces
and non-Latin titles. Run it from this folder; it writes the .xml.bz2 beside itself."""

import bz2
from xml.sax.saxutils import escape

SITE = {
    "sitename": "Vellumorpedia",
    "base": "http://en.vellumor.example/wiki/Main_Page",
    "case": "first-letter",
}

NAMESPACES = [
    (-2, "Media"), (-1, "Special"), (0, ""), (1, "Talk"), (2, "User"), (3, "User talk"),
    (4, "Vellumorpedia"), (5, "Vellumorpedia talk"), (6, "File"), (7, "File talk"),
    (8, "MediaWiki"), (9, "MediaWiki talk"), (10, "Template"), (11, "Template talk"),
    (12, "Help"), (13, "Help talk"), (14, "Category"), (15, "Category talk"),
    (100, "Portal"), (101, "Portal talk"),
]

PAGES = []


def page(title, text, ts="2026-11-03T12:34:56Z", revisions=None):
    PAGES.append((title, text, ts, revisions))


page("Main Page", """__NOTOC__
'''Welcome to [[Vellumorpedia:About|Vellumorpedia]]''', the sample encyclopedia that anyone can read offline.

== Featured articles ==
* [[Albert Einstein]], physicist
* [[Mathematics]] and its [[Mathematics#History|history]]
* Cities: [[Paris]], [[Москва]], [[東京]], [[Zürich]], [[São Paulo]]
* [[Python (programming language)|Python]], a programming language

== Today ==
Today is {{CURRENTDAYNAME}}, {{CURRENTDAY}} {{CURRENTMONTHNAME}} {{CURRENTYEAR}}. This wiki has {{NUMBEROFARTICLES}} articles.

See also the [[Help:Contents|help pages]] and the [[Special:Random|random page]].
""")

page("Vellumorpedia:About", """'''Vellumorpedia''' is a sample wiki written for testing an offline reader.
It lives in the project namespace, {{NAMESPACE}}, and its page name is {{PAGENAME}}.
""")

page("Help:Contents", """== Reading ==
Type a title into the search box and press ''Go''. A search for several words finds every title that contains all of them.
== Editing ==
This is an offline copy: pages cannot be edited. The wiki source of a page can be viewed.
""")

page("User:Example", "I am an example user. My sandbox: [[User:Example/Sandbox]].")
page("User:Example/Sandbox", "A subpage: {{SUBPAGENAME}} of {{BASEPAGENAME}}.")
page("File:Example.jpg", "An example image description page. [[Category:Images]]")
page("Portal:Science", "Portal for [[Albert Einstein|physics]] and [[Mathematics|mathematics]].")

# --- templates -------------------------------------------------------------
page("Template:Infobox", """<includeonly>{| class="infobox" style="width:22em"
|+ '''{{{name|{{PAGENAME}}}}}'''
{{#if:{{{image|}}}|
{{!}} colspan="2" {{!}} [[File:{{{image}}}|200px]]
{{!}}-}}
{{#if:{{{label1|}}}|
! {{{label1}}}
{{!}} {{{data1}}}
{{!}}-}}
{{#if:{{{label2|}}}|
! {{{label2}}}
{{!}} {{{data2}}}
{{!}}-}}
{{#if:{{{label3|}}}|
! {{{label3}}}
{{!}} {{{data3}}}
{{!}}-}}
|}</includeonly><noinclude>
A general infobox. Parameters: name, image, label1..label3, data1..data3.
[[Category:Infobox templates]]
</noinclude>""")

page("Template:!", "|")

page("Template:Cite web", """<includeonly>{{#if:{{{author|}}}|{{{author}}}. }}"[{{{url}}} {{{title}}}]". ''{{{website|{{{publisher|}}}}}}''{{#if:{{{date|}}}|, {{{date}}}}}. Retrieved {{{access-date|unknown}}}.</includeonly><noinclude>Citation template for web sources.</noinclude>""")

page("Template:Cite book", """<includeonly>{{{last|}}}{{#if:{{{first|}}}|, {{{first}}}}} ({{{year|n.d.}}}). ''{{{title}}}''. {{{publisher|}}}{{#if:{{{isbn|}}}|. ISBN {{{isbn}}}}}.</includeonly>""")

page("Template:Citation needed", """<sup class="noprint">[''[[Vellumorpedia:Citation needed|citation needed]]'']</sup>""")

page("Template:Reflist", """<div class="reflist">{{#tag:references||group={{{group|}}}}}</div>""")

page("Template:Main", """<div class="hatnote">Main article: [[{{{1}}}]]</div>""")

page("Template:Convert", """<includeonly>{{{1}}}&nbsp;{{{2}}} ({{#switch:{{{2}}}
 |km = {{#expr:{{{1}}} * 0.621371 round 1}}&nbsp;mi
 |mi = {{#expr:{{{1}}} * 1.609344 round 1}}&nbsp;km
 |kg = {{#expr:{{{1}}} * 2.20462 round 1}}&nbsp;lb
 |m  = {{#expr:{{{1}}} * 3.28084 round 0}}&nbsp;ft
 |#default = ?
}})</includeonly>""")

page("Template:Age", """<includeonly>{{#expr:{{#time:Y|{{{2|now}}}}} - {{{1}}} - ({{#time:n|{{{2|now}}}}} < {{{3|1}}} or ({{#time:n|{{{2|now}}}}} = {{{3|1}}} and {{#time:j|{{{2|now}}}}} < {{{4|1}}}))}}</includeonly>""")

page("Template:Birth date and age", """{{#time:j F Y|{{{1}}}-{{{2}}}-{{{3}}}}} (age&nbsp;{{Age|{{{1}}}|now|{{{2}}}|{{{3}}}}})""")

page("Template:Lang", """<span lang="{{{1}}}">{{{2}}}</span>""")

page("Template:Navbox", """{| class="navbox" style="width:100%"
! colspan="2" | {{{title}}}
|-
{{#if:{{{group1|}}}|! {{{group1}}}
{{!}} {{{list1}}}
{{!}}-}}
{{#if:{{{group2|}}}|! {{{group2}}}
{{!}} {{{list2}}}
{{!}}-}}
|}<noinclude>[[Category:Navigation templates]]</noinclude>""")

page("Template:Navbox cities", """{{Navbox
|title = Cities of the world
|group1 = Europe
|list1 = [[Paris]] · [[Москва]] · [[Zürich]]
|group2 = Elsewhere
|list2 = [[東京]] · [[São Paulo]]
}}""")

page("Template:Loop", "Before {{Loop}} after")

page("Template:Documentation", """<onlyinclude>''This is the documentation of {{FULLPAGENAME}}.''</onlyinclude> Text outside onlyinclude is not transcluded.""")

page("Template:Coord", """{{{1}}}°{{#ifeq:{{{2}}}|N|N|S}} {{{3}}}°{{#ifeq:{{{4}}}|E|E|W}}""")

# --- articles ----------------------------------------------------------------
page("Albert Einstein", """{{Infobox
|name = Albert Einstein
|image = Einstein 1921.jpg
|label1 = Born
|data1 = {{Birth date and age|1879|3|14}}
|label2 = Known for
|data2 = [[Theory of relativity|General relativity]], <math>E = mc^2</math>
|label3 = Field
|data3 = [[Physics]]
}}
'''Albert Einstein''' (14 March 1879 – 18 April 1955) was a German-born theoretical physicist.<ref name="nobel">{{Cite web |url=https://www.nobelprize.example/physics/1921 |title=The Nobel Prize in Physics 1921 |website=Nobel Prize |access-date=2026-01-02}}</ref> He developed the [[theory of relativity]].<ref>{{Cite book |last=Isaacson |first=Walter |year=2007 |title=Einstein: His Life and Universe |publisher=Simon & Schuster |isbn=978-0-7432-6473-0}}</ref>

== Life ==
=== Early life ===
Einstein was born in [[Ulm]].<ref name="nobel" /> His family moved to [[München|Munich]] in 1880.{{Citation needed}}

=== Later life ===
He emigrated to the United States in 1933.

== Work ==
{{Main|Theory of relativity}}
The mass–energy equivalence is written
:<math>E = mc^2</math>
and the field equations as <math>G_{\\mu\\nu} + \\Lambda g_{\\mu\\nu} = \\kappa T_{\\mu\\nu}</math>.

; Special relativity : 1905
; General relativity : 1915

== References ==
{{Reflist}}

== External links ==
* [https://www.einstein.example/ Einstein archive]
* http://www.example.org/bare-link

[[Category:Physicists]]
[[Category:Nobel laureates|Einstein, Albert]]
[[de:Albert Einstein]]
[[es:Albert Einstein]]
""")

page("Einstein", "#REDIRECT [[Albert Einstein]]")

page("Mathematics", """'''Mathematics''' is the study of [[number]]s, [[shape]]s and [[pattern]]s.

== History ==
The word comes from the Greek ''máthēma'' ({{Lang|grc|μάθημα}}).

== Arithmetic ==
{| class="wikitable sortable"
|+ Powers of two
! n !! 2<sup>n</sup> !! in words
|-
| 1 || {{#expr: 2^1}} || two
|-
| 10 || {{#expr: 2^10}} || one thousand and twenty-four
|-
| 0.5 || {{#expr: 2^0.5 round 6}} || the square root of two
|}

The golden ratio is <math>\\varphi = \\frac{1 + \\sqrt{5}}{2}</math> ≈ {{#expr: (1 + sqrt 5) / 2 round 5}}.
Pi is about {{#expr: pi round 10}}; 7 mod 3 is {{#expr: 7 mod 3}}; 1/0 gives {{#expr: 1/0}}.

# First item
# Second item
## Nested item
# Third item

[[Category:Mathematics]]
""")

page("Maths", "#REDIRECT [[Mathematics#History]]")
page("Broken redirect", "#REDIRECT [[Page that does not exist]]")

page("Paris", """{{Infobox
|name = Paris
|label1 = Country
|data1 = France
|label2 = Population
|data2 = {{formatnum:2102650}}
|label3 = Area
|data3 = {{Convert|105.4|km}}
}}
'''Paris''' is the capital of [[France]]. Coordinates: {{Coord|48.86|N|2.35|E}}.

== Districts ==
{| class="wikitable"
! Arrondissement !! Population
|-
| 1st || 15,919
|-
| 15th || 233,392
|}

{{Navbox cities}}
[[Category:Cities]]
""")

page("Москва", """'''Москва́''' — столица [[Россия|России]]. {{Lang|en|Moscow}} is the capital of Russia.
== История ==
Первое упоминание — 1147 год. It is {{#expr: 2026 - 1147}} years since.
{{Navbox cities}}
[[Category:Cities]]
""")

page("Moscow", "#REDIRECT [[Москва]]")

page("東京", """'''東京都'''（とうきょうと）は、日本の首都である。{{Lang|en|Tokyo}}

== 区 ==
* 千代田区
* 新宿区
{{Navbox cities}}
[[Category:Cities]]
""")

page("Tokyo", "#REDIRECT [[東京]]")

page("Zürich", """'''Zürich''' is the largest city in [[Switzerland]]. Population about {{formatnum:421878}}.
{{Navbox cities}}
[[Category:Cities]]
""")

page("São Paulo", """'''São Paulo''' is a city in [[Brazil]]. {{lc:CITY}} {{uc:city}} {{ucfirst:city}}.
[[Category:Cities]]
""")

page("Ελλάδα", """Η '''Ελλάδα''' είναι χώρα της [[Ευρώπη|Ευρώπης]]. Greek letters fold: ΑΒΓ / αβγ.
""")

page("Python (programming language)", """'''Python''' is a programming language. A first program:
<source lang="python">
def greet(name):
    return "Hello, " + name + "!"

print(greet("world"))
</source>
Inline code: <code>len([1, 2, 3])</code>. Preformatted text:

 indented lines
 are preformatted

<syntaxhighlight lang="c">int main(void) { return 0; }</syntaxhighlight>
[[Category:Programming languages]]
""")

page("Parser functions", """== Conditionals ==
* #if: {{#if: something | yes | no }} / {{#if: | yes | no }}
* #ifeq: {{#ifeq: 01 | 1 | equal | different }} / {{#ifeq: abc | ABC | equal | different }}
* #iferror: {{#iferror: {{#expr: 1 + }} | error | fine }}
* #ifexpr: {{#ifexpr: 2 > 1 | bigger | smaller }}
* #ifexist: {{#ifexist: Paris | exists | missing }} / {{#ifexist: Nowhere at all | exists | missing }}
* #switch: {{#switch: b | a = first | b = second | #default = other }} / {{#switch: z | a = first | other }}
== Expressions ==
* {{#expr: 1 + 2 * 3}}, {{#expr: (1 + 2) * 3}}, {{#expr: 10 / 4}}, {{#expr: -7 mod 3}}, {{#expr: 2 ^ 10}}
* {{#expr: 0.1 + 0.2 = 0.3}}, {{#expr: trunc 5.7}}, {{#expr: floor -1.5}}, {{#expr: ceil 1.2}}, {{#expr: abs -4}}
* error: {{#expr: 1 +* 2}}
== Dates ==
* {{#time: Y-m-d | 2008-07-04 }} / {{#time: l, j F Y | 1 January 2000 }} / {{#time: H:i | 2000-01-01 13:45 }}
* {{#time: U | @86400 }} / {{#time: Y | +1 year 2001-01-01 }}
== Strings ==
* {{lc: ÀÉÎ }} {{uc: àéî }} {{lcfirst: ABC }} {{ucfirst: abc }}
* {{padleft: 7 | 3 | 0 }} {{padright: ab | 5 | - }}
* {{urlencode: a b&c }} {{anchorencode: Section one! }}
* {{#tag: span | content | class=tagged }}
* {{#language: de }}
== Magic words ==
* {{PAGENAME}} / {{PAGENAMEE}} / {{FULLPAGENAME}} / {{NAMESPACE}} / {{SITENAME}} / {{SERVER}}
* {{CURRENTYEAR}}-{{CURRENTMONTH}}-{{CURRENTDAY2}} {{CURRENTTIME}} / {{LOCALDAYNAME}}
* {{ns:14}} / {{ns:Template}} / {{PAGESIZE:Paris}}
== Templates ==
* {{Documentation}}
* {{Loop}}
* {{Nonexistent template|x}}
* Parameter default: {{Lang|fr}}
""")

page("Extensions", """An image map:
<imagemap>
Image:Example.jpg|200px
rect 0 0 100 100 [[Paris]]
desc none
</imagemap>
An input box:
<inputbox>
type=search
</inputbox>
Formulas: <math>\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}</math> and <math>a < b</math>.
References in a group<ref group="note">A note.</ref> and a plain one.<ref>Plain reference.</ref>
<references group="note" />
<references />
<nowiki>[[Not a link]] '''not bold'''</nowiki>
<!-- a comment that is not shown -->
<pre>
pre-formatted [[text]]
</pre>
""")

page("Table of contents", """Intro text.
== One ==
=== One point one ===
== Two ==
==== Deep ====
== Three & more ==
Text with a [[#One|link to a section]].
""")

page("Revisions", "The first revision's text.", revisions=[
    ("2025-01-01T00:00:00Z", "The first revision's text."),
    ("2026-06-15T08:30:00Z", "The '''last''' revision wins."),
])

page("Empty page", "")

page("Category:Physicists", "Physicists of the world. [[Category:Science]]")
page("Category:Cities", "Cities. [[Category:Geography]]")

page("Theory of relativity", """The '''theory of relativity''' comprises special and general relativity, by [[Albert Einstein]].
* <math>\\Delta t' = \\gamma \\Delta t</math>
[[Category:Physics]]
""")

page("Quotes and formatting", """''italic'', '''bold''', '''''bold italic''''', ''it '''bold in it''' back'', l'''apostrophe''.
----
A line with <b>HTML bold</b>, <i>italic</i>, <u>underline</u>, <s>strike</s>, <small>small</small>, <big>big</big>, H<sub>2</sub>O, x<sup>2</sup>.
<div style="color:red">A red block.</div>
<blockquote>A quotation.</blockquote>
<center>Centred.</center>
Magic links: ISBN 978-0-7432-6473-0, RFC 2616, PMID 12345678.
Escapes: &amp; &lt; &gt; &copy; &#8364; &#x20AC;.
""")


def render():
    out = ['<mediawiki xmlns="http://www.mediawiki.org/xml/export-0.10/" '
           'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" version="0.10" xml:lang="en">',
           '  <siteinfo>']
    for k in ("sitename", "base"):
        out.append(f"    <{k}>{escape(SITE[k])}</{k}>")
    out.append("    <generator>Vellumor sample writer</generator>")
    out.append(f"    <case>{SITE['case']}</case>")
    out.append("    <namespaces>")
    for key, name in NAMESPACES:
        if name:
            out.append(f'      <namespace key="{key}" case="first-letter">{escape(name)}</namespace>')
        else:
            out.append(f'      <namespace key="{key}" case="first-letter" />')
    out.append("    </namespaces>")
    out.append("  </siteinfo>")
    ns_by_name = {name: key for key, name in NAMESPACES if name}
    rev_id = 1000
    for page_id, (title, text, ts, revisions) in enumerate(PAGES, start=1):
        prefix = title.split(":", 1)[0] if ":" in title else ""
        ns = ns_by_name.get(prefix, 0)
        out.append("  <page>")
        out.append(f"    <title>{escape(title)}</title>")
        out.append(f"    <ns>{ns}</ns>")
        out.append(f"    <id>{page_id}</id>")
        if text.startswith("#REDIRECT"):
            target = text.split("[[", 1)[1].split("]]", 1)[0]
            out.append(f'    <redirect title="{escape(target)}" />')
        for rts, rtext in (revisions or [(ts, text)]):
            rev_id += 1
            out.append("    <revision>")
            out.append(f"      <id>{rev_id}</id>")
            out.append(f"      <timestamp>{rts}</timestamp>")
            out.append("      <contributor>")
            out.append("        <username>Example</username>")
            out.append("        <id>7</id>")
            out.append("      </contributor>")
            out.append("      <comment>sample</comment>")
            out.append("      <model>wikitext</model>")
            out.append("      <format>text/x-wiki</format>")
            if rtext:
                out.append(f'      <text bytes="{len(rtext.encode())}" xml:space="preserve">'
                           f"{escape(rtext)}</text>")
            else:
                out.append('      <text bytes="0" xml:space="preserve" />')
            out.append("      <sha1>0000000000000000000000000000000</sha1>")
            out.append("    </revision>")
        out.append("  </page>")
    out.append("</mediawiki>")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    xml = render().encode("utf-8")
    with open("sample-pages-articles.xml.bz2", "wb") as f:
        f.write(bz2.compress(xml, 9))
    print(f"{len(PAGES)} pages, {len(xml)} bytes of XML")
