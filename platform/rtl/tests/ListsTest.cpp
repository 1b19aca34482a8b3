#include "platform/rtl/Lists.h"

#include <gtest/gtest.h>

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
