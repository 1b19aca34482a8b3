// For the programs' tests: a form resource taken out of its module while a guard lives, and
// the check that a form class then cannot be made.
#pragma once

#include "platform/framework/FormFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Takes the resource name out of module, and puts it back when the guard goes.
class TResourceRemoval {
public:
  TResourceRemoval(TResourceModule& module, std::string name)
      : FModule(module), FName(std::move(name)), FData(module.Find(FName)) {
    EXPECT_TRUE(FData.Found) << FName;
    FModule.Remove(FName);
  }
  ~TResourceRemoval() {
    if (FData.Found) FModule.Add(FName, FData.Data, FData.Size);
  }
  TResourceRemoval(const TResourceRemoval&) = delete;
  TResourceRemoval& operator=(const TResourceRemoval&) = delete;

private:
  TResourceModule& FModule;
  std::string FName;
  TResourceModule::TResourceData FData;
};

// Expects that making a form of class T without its resource raises EResNotFound
// "Resource <className> not found".
template <class T>
void ExpectResourceNotFound(TResourceModule& module, const std::string& className) {
  TResourceRemoval removal(module, className);
  try {
    T form(nullptr);
    ADD_FAILURE() << "the window was made without its resource";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.GetMessage(), "Resource " + className + " not found");
  }
}
