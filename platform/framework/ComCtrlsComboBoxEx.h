// The framework's extended combo box (TComboBoxEx over the window system's ComboBoxEx32):
// a combo box whose items carry images (normal, selected, overlay) and an indent. It keeps
// its items in ItemsEx, objects that outlive its window and fill each new one.
#pragma once

#include "platform/framework/ImgList.h"
#include "platform/framework/StdCtrls.h"

#include <memory>
#include <string>
#include <vector>

enum class TComboBoxExStyle { csExDropDown, csExSimple, csExDropDownList };

class TCustomComboBoxEx;
class TComboExItems;

class TComboExItem : public TPersistent {
public:
  explicit TComboExItem(TComboExItems* owner) : FOwner(owner) {}
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& value);
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t value);
  // The image shown while the item is highlighted (-1: ImageIndex).
  int32_t GetSelectedImageIndex() const { return FSelectedImageIndex; }
  void SetSelectedImageIndex(int32_t value);
  int32_t GetOverlayImageIndex() const { return FOverlayImageIndex; }
  void SetOverlayImageIndex(int32_t value);
  // Steps of indentation in the list.
  int32_t GetIndent() const { return FIndent; }
  void SetIndent(int32_t value);
  void* Data = nullptr;
  int32_t GetIndex() const;

private:
  friend class TComboExItems;
  friend class TCustomComboBoxEx;
  void Changed();
  TComboExItems* FOwner;
  std::string FCaption;
  int32_t FImageIndex = -1, FSelectedImageIndex = -1, FOverlayImageIndex = -1, FIndent = 0;
};

class TComboExItems : public TPersistent {
public:
  explicit TComboExItems(TCustomComboBoxEx* owner) : FOwner(owner) {}
  TComboExItem* Add();
  // Adds an item with its caption, images and indent in one call.
  TComboExItem* AddItem(const std::string& caption, int32_t imageIndex, int32_t selectedImageIndex,
                        int32_t overlayImageIndex, int32_t indent, void* data);
  TComboExItem* Insert(int32_t index);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TComboExItem* GetItem(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TComboExItem* operator[](int32_t index) const { return GetItem(index); }
  void Delete(int32_t index);
  void Clear();

private:
  friend class TComboExItem;
  friend class TCustomComboBoxEx;
  TCustomComboBoxEx* FOwner;
  std::vector<std::unique_ptr<TComboExItem>> FItems;
};

// The link of an extended combo box: the framework's windowed link.
class TComboBoxExActionLink : public TWinControlActionLink {
public:
  explicit TComboBoxExActionLink(TControl* client) : TWinControlActionLink(client) {}
};

class TCustomComboBoxEx : public TCustomCombo {
public:
  explicit TCustomComboBoxEx(TComponent* owner);
  ~TCustomComboBoxEx() override;
  TComboExItems* GetItemsEx() { return &FItemsEx; }
  TComboBoxExStyle GetStyle() const { return FStyle; }
  void SetStyle(TComboBoxExStyle value);
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* value);
  // The combo box and edit windows inside (the edit: nullptr for a drop-down list).
  HWND GetComboHandle();
  HWND GetEditHandle();

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  TControlActionLinkClass GetActionLinkClass() override;

private:
  friend class TComboExItem;
  friend class TComboExItems;
  void SendItem(TComboExItem* item, UINT msg);
  TComboExItems FItemsEx{this};
  TComboBoxExStyle FStyle = TComboBoxExStyle::csExDropDown;
  TCustomImageList* FImages = nullptr;
};

class TComboBoxEx : public TCustomComboBoxEx {
public:
  explicit TComboBoxEx(TComponent* owner) : TCustomComboBoxEx(owner) {}
};
