// Merged main menus: which items a merged menu's bar shows by GroupIndex, the merged
// items' entries in the bar's menu handle, their commands found through the menu they are
// merged into, and the end of a merge.
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/win/WinMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TItemSpec {
  const char* caption;
  uint8_t group;
};

void Fill(TMainMenu* menu, const std::vector<TItemSpec>& items) {
  for (const TItemSpec& spec : items) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(spec.caption);
    item->GroupIndex = spec.group;
    menu->GetItems()->Add(item);
  }
}

std::vector<std::string> Captions(const std::vector<TMenuItem*>& items) {
  std::vector<std::string> r;
  for (TMenuItem* item : items)
    r.push_back(item->GetCaption());
  return r;
}

// The texts of the entries in a menu handle.
std::vector<std::string> Entries(HMENU menu) {
  std::vector<std::string> r;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char16_t buffer[64];
    const int n = GetMenuStringW(menu, static_cast<UINT>(i), buffer, 64, MF_BYPOSITION);
    r.push_back(WideToAnsi(std::u16string(buffer, static_cast<size_t>(n))));
  }
  return r;
}

struct TMergeCase {
  std::vector<TItemSpec> own, merged;
  std::vector<std::string> shown;
};

class MenuMerge : public ::testing::TestWithParam<TMergeCase> {};

TEST_P(MenuMerge, ItemsOfAGroupReplaceTheOwnAndTheOthersInsertInOrder) {
  const TMergeCase& c = GetParam();
  TMainMenu main(nullptr), other(nullptr);
  Fill(&main, c.own);
  Fill(&other, c.merged);
  main.Merge(&other);
  EXPECT_EQ(Captions(main.GetItems()->GetMergedItems()), c.shown);
  EXPECT_EQ(Entries(main.GetHandle()), c.shown);
  main.Unmerge(&other);
  std::vector<std::string> own;
  for (const TItemSpec& spec : c.own)
    own.push_back(spec.caption);
  EXPECT_EQ(Entries(main.GetHandle()), own);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, MenuMerge,
    ::testing::Values(
        // Groups between the own ones go in order.
        TMergeCase{{{"&File", 0}, {"&Window", 9}}, {{"&Edit", 1}}, {"&File", "&Edit", "&Window"}},
        // The same group: the merged items take the place of the own ones.
        TMergeCase{{{"&File", 0}, {"&View", 2}, {"&Help", 9}},
                   {{"&Edit", 2}, {"&Format", 2}},
                   {"&File", "&Edit", "&Format", "&Help"}},
        // Before and after all own items.
        TMergeCase{{{"&File", 3}}, {{"&A", 1}, {"&Z", 7}}, {"&A", "&File", "&Z"}},
        // Nothing merged in.
        TMergeCase{{{"&File", 0}}, {}, {"&File"}}));

TEST(MenuMergeCommands, MergedItemsAreFoundThroughTheMenuTheyAreMergedInto) {
  TMainMenu main(nullptr);
  Fill(&main, {{"&File", 0}});
  int clicked = 0;
  {
    TMainMenu other(nullptr);
    Fill(&other, {{"&Edit", 1}});
    auto* inner = new TMenuItem(&other);
    inner->SetCaption("&Undo");
    inner->SetShortCut(ShortCut('Z', ssCtrl));
    inner->OnClick = [&](TObject*) { ++clicked; };
    other.GetItems()->GetItem(0)->Add(inner);
    main.Merge(&other);
    EXPECT_EQ(main.FindItem(inner->GetCommand(), TFindItemKind::fkCommand), inner);
    EXPECT_TRUE(main.DispatchCommand(inner->GetCommand()));
    EXPECT_TRUE(main.IsShortCut('Z', ssCtrl));
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(main.GetItems()->GetMerged(), other.GetItems());
    EXPECT_EQ(other.GetItems()->GetMergedWith(), main.GetItems());
  }
  // A merged menu that goes ends the merge.
  EXPECT_EQ(main.GetItems()->GetMerged(), nullptr);
  EXPECT_EQ(Entries(main.GetHandle()), (std::vector<std::string>{"&File"}));
}

} // namespace
