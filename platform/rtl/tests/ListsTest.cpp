#include "platform/rtl/Lists.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Records every notification, as an owning list would act on them.
class TRecordingList : public TList {
public:
  ~TRecordingList() override { Clear(); }
  std::vector<std::string> Log;

protected:
  void Notify(void* item, TListNotification action) override {
    const char* names[] = {"add", "extract", "delete"};
    Log.push_back(std::string(names[static_cast<int>(action)]) + ":" + *static_cast<char*>(item));
  }
};

} // namespace

TEST(TList, OperationsAndNotifications) {
  char a = 'a', b = 'b', c = 'c';
  TRecordingList list;
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&c), 1);
  list.Insert(1, &b);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list[1], &b);
  EXPECT_EQ(list.IndexOf(&c), 2);
  EXPECT_EQ(list.Extract(&b), &b);
  EXPECT_EQ(list.Extract(&b), nullptr);
  EXPECT_EQ(list.Remove(&a), 0);
  list.Put(0, &b);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Log, (std::vector<std::string>{"add:a", "add:c", "add:b", "extract:b", "delete:a",
                                                "delete:c", "add:b", "delete:b"}));
}

TEST(TList, IndexErrors) {
  char a = 'a';
  TRecordingList list;
  list.Add(&a);
  EXPECT_THROW(list.Get(1), EListError);
  EXPECT_THROW(list.Get(-1), EListError);
  EXPECT_THROW(list.Insert(3, &a), EListError);
  try {
    list.Delete(5);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.GetMessage(), "List index out of bounds (5)");
  }
}

// A long run of mixed changes, checked against a plain vector after each: the items keep
// their order while the list moves from the room inside it to storage of its own and back,
// whatever capacity was asked for.
TEST(TList, ItemsKeepTheirOrderAcrossGrowthAndClear) {
  std::vector<char> items(64);
  TRecordingList list;
  std::vector<void*> model;
  auto same = [&] {
    if (list.GetCount() != static_cast<int32_t>(model.size())) return false;
    for (size_t i = 0; i < model.size(); ++i)
      if (list[static_cast<int32_t>(i)] != model[i]) return false;
    return list.GetCapacity() >= list.GetCount();
  };
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    void* item = &items[next(64)];
    const auto count = static_cast<uint32_t>(model.size());
    switch (next(step % 500 < 250 ? 8 : 6)) { // growing, then shrinking, in turns
    case 0:
    case 1:
    case 6:
    case 7:
      list.Add(item);
      model.push_back(item);
      break;
    case 2: {
      const uint32_t at = next(count + 1);
      list.Insert(static_cast<int32_t>(at), item);
      model.insert(model.begin() + at, item);
      break;
    }
    case 3:
      if (count > 0) {
        const uint32_t at = next(count);
        list.Delete(static_cast<int32_t>(at));
        model.erase(model.begin() + at);
      }
      break;
    case 4:
      if (count > 0) {
        void* extracted = model[next(count)];
        EXPECT_EQ(list.Extract(extracted), extracted);
        model.erase(std::find(model.begin(), model.end(), extracted));
      }
      break;
    case 5:
      if (next(20) == 0) {
        list.Clear();
        model.clear();
      } else {
        list.SetCapacity(static_cast<int32_t>(count + next(10)));
      }
      break;
    }
    ASSERT_TRUE(same()) << "step " << step;
  }
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_THROW(list.Get(0), EListError);
}

// Asking for less room than the list holds is refused and changes nothing; room asked for
// is room the list reports, before and after it fills it.
TEST(TList, CapacityAskedForIsKept) {
  char a = 'a', b = 'b', c = 'c';
  TRecordingList list;
  list.SetCapacity(8);
  EXPECT_GE(list.GetCapacity(), 8);
  for (char* item : {&a, &b, &c, &a, &b, &c, &a, &b, &c})
    list.Add(item);
  EXPECT_GE(list.GetCapacity(), 9);
  EXPECT_THROW(list.SetCapacity(3), EListError);
  EXPECT_EQ(list.GetCount(), 9);
  EXPECT_EQ(list[8], &c);
}
