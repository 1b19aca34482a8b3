// The viewer's costs on pages that grow: for each kind of page at 1x, 2x and 4x its size,
// the milliseconds to load it and paint the first screen, and to repaint the screen after
// one wheel notch, in a viewer of 1000 x 800 pixels off-screen. The kinds: distinct images
// (each a lookup in the image cache), a box with a border as wide as given (solid, and
// dotted: round dots as wide as the border), mixed form
// controls (each a window), and a style sheet of as many rules (a third of them descendant
// rules) over a page of a thousand elements. A cost that follows the page's size doubles
// from one size to the next; one that follows what is painted stays the same.
#include "htmlview/HtmlControl.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Pump() {
  while (WinDriver::ProcessMessages() > 0) {
  }
}

// Loads Html into a new viewer (Runs times, the median kept) and prints the load with the
// first paint, and a wheel notch's repaint.
void Measure(const char* kind, int size, const std::string& html, int runs) {
  std::vector<double> opens, notches;
  for (int run = 0; run < runs; ++run) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 1040, 860);
    auto* viewer = new THtmlControl(form.get());
    viewer->SetBounds(0, 0, 1000, 800);
    viewer->SetParent(form.get());
    viewer->SetOnBitmapRequest([](TObject*, const std::string&, TBitmap*& bitmap, TColor&) {
      bitmap = new TBitmap();
      bitmap->SetSize(4, 4);
    });
    form->Show();
    Pump();
    auto start = Clock::now();
    viewer->LoadHtmlString(html, "");
    viewer->GetPaintPanel()->Update();
    opens.push_back(Ms(start));
    start = Clock::now();
    viewer->WheelScroll(-120);
    viewer->GetPaintPanel()->Update();
    notches.push_back(Ms(start));
    form.reset();
    Pump();
  }
  std::printf("%-14s %7d  open %10.1f ms  notch %8.2f ms\n", kind, size, Median(opens),
              Median(notches));
  std::fflush(stdout);
}

std::string Images(int count) {
  std::string html = "<html><body><p>";
  for (int i = 0; i < count; ++i)
    html += "<img src=\"picture" + std::to_string(i) + ".bmp\" width=4 height=4>";
  return html + "</p></body></html>";
}

std::string WideBorder(int width) {
  return "<html><body><div style=\"border:" + std::to_string(width) +
         "px solid red; width:50px\">x</div><p>after</p></body></html>";
}

std::string DottedBorder(int width) {
  return "<html><body><div style=\"border:" + std::to_string(width) +
         "px dotted red; width:50px\">x</div><p>after</p></body></html>";
}

std::string Controls(int count) {
  std::string html = "<html><body><form>";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
    case 0:
      html += "<input type=text name=t" + n + " value=\"text " + n + "\">";
      break;
    case 1:
      html += "<input type=checkbox name=c" + n + ">";
      break;
    case 2:
      html += "<input type=radio name=r" + std::to_string(i / 50) + ">";
      break;
    case 3:
      html += "<select name=s" + n + "><option>one<option>two</select>";
      break;
    default:
      html += "<input type=submit value=\"go " + n + "\">";
      break;
    }
    if (i % 10 == 9) html += "<br>";
  }
  return html + "</form></body></html>";
}

// Rules of three kinds (a class, an id, a class inside a classed division) and a page of a
// thousand divisions holding paragraphs and spans with classes and ids they match.
std::string StyleSheet(int rules) {
  std::string html = "<html><head><style>\n";
  for (int i = 0; i < rules; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
    case 0:
      html += ".c" + n + "{color:#20" + std::to_string(10 + i % 90) + "40}\n";
      break;
    case 1:
      html += "#i" + n + "{margin-left:" + std::to_string(i % 7) + "px}\n";
      break;
    default:
      html += "div.c" + n + " .c" + std::to_string(i - 2) + "{color:red}\n";
      break;
    }
  }
  html += "</style></head><body>";
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i * 3);
    html += "<div class=c" + std::to_string(i * 3 + 2) + "><p id=i" + std::to_string(i * 3 + 1) +
            " class=c" + n + ">Paragraph <span class=c" + n + "><a href=\"#x\">link</a></span>" +
            "</p></div>";
  }
  return html + "</body></html>";
}

} // namespace

int main() {
  setenv("VELLUMOR_BACKEND", "offscreen", 1);
  Application->Initialize();
  const char* runsText = std::getenv("VELLUMOR_BENCH_RUNS");
  const int runs = runsText && std::atoi(runsText) > 0 ? std::atoi(runsText) : 3;
  const struct {
    const char* kind;
    int base;
    std::function<std::string(int)> page;
  } kinds[] = {
      {"images", 2000, Images},           {"border px", 7500, WideBorder},
      {"dotted px", 4000, DottedBorder},  {"controls", 2500, Controls},
      {"style rules", 25000, StyleSheet},
  };
  const char* only = std::getenv("VELLUMOR_BENCH_ONLY");
  for (const auto& k : kinds) {
    if (only && std::string(only) != k.kind) continue;
    for (int scale : {1, 2, 4})
      Measure(k.kind, k.base * scale, k.page(k.base * scale), runs);
  }
  return 0;
}
