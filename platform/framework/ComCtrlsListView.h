// The framework's list view (TListView over the window system's SysListView32). It keeps
// its columns and items as objects (TListColumn, TListItem) that outlive its window; it
// shows them as icons, small icons, a list or a report, sorts them by caption or through
// OnCompare, fires its selection and change events from the window's notifications, and in
// OwnerData mode asks OnData for each item it shows.
#pragma once

#include "platform/framework/ImgList.h"
#include "platform/framework/StdCtrls.h"

#include <memory>
#include <string>
#include <vector>

class TCustomListView;
class TListItem;
class TListItems;
class TListColumns;

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum class TSortType { stNone, stData, stText, stBoth };
enum class TItemChange { ctText, ctImage, ctState };

class TListColumn : public TPersistent {
public:
  explicit TListColumn(TListColumns* owner) : FOwner(owner) {}
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // The width in pixels; the window's current one while it has a window (the user may
  // have dragged it).
  int32_t GetWidth();
  void SetWidth(int32_t value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  // The column is as wide as its widest text (and caption) whenever the items change.
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  int32_t GetIndex() const;

private:
  friend class TCustomListView;
  friend class TListColumns;
  void Changed();
  TListColumns* FOwner;
  std::string FCaption;
  int32_t FWidth = 50;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FAutoSize = false;
};

class TListColumns : public TPersistent {
public:
  explicit TListColumns(TCustomListView* owner) : FOwner(owner) {}
  TListColumn* Add();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TListColumn* GetItem(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TListColumn* operator[](int32_t index) const { return GetItem(index); }
  void Delete(int32_t index);
  void Clear();
  TCustomListView* GetOwner() const { return FOwner; }

private:
  friend class TListColumn;
  friend class TCustomListView;
  TCustomListView* FOwner;
  std::vector<std::unique_ptr<TListColumn>> FItems;
};

class TListItem : public TPersistent {
public:
  explicit TListItem(TListItems* owner);
  ~TListItem() override;
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // The texts of the report's further columns.
  TStrings* GetSubItems() { return FSubItems.get(); }
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t value);
  bool GetSelected();
  void SetSelected(bool value);
  bool GetFocused();
  void SetFocused(bool value);
  // The check box's state (Checkboxes).
  bool GetChecked();
  void SetChecked(bool value);
  void* Data = nullptr;
  int32_t GetIndex() const;
  TListItems* GetOwner() const { return FOwner; }
  // Removes the item from its list and frees it.
  void Delete();
  void MakeVisible();
  // Starts editing the caption in place; false when refused (ReadOnly, OnEditing).
  bool EditCaption();
  // The item's rectangle in the list view's client coordinates: whole, icon or label.
  RECT DisplayRect(int32_t code);

private:
  friend class TListItems;
  friend class TCustomListView;
  // Sends the item's caption, image and sub-items to the window.
  void Update();
  void SetStateBits(UINT state, UINT mask);
  UINT GetStateBits(UINT mask);
  TListItems* FOwner;
  std::string FCaption;
  std::unique_ptr<TStringList> FSubItems;
  int32_t FImageIndex = -1;
  UINT FState = 0; // kept while there is no window
  bool FUpdating = false;
};

class TListItems : public TPersistent {
public:
  explicit TListItems(TCustomListView* owner);
  ~TListItems() override;
  TListItem* Add();
  TListItem* Insert(int32_t index);
  // The number of items; in OwnerData mode set by the program.
  int32_t GetCount() const;
  void SetCount(int32_t value);
  // The item at index; in OwnerData mode a temporary item filled by OnData.
  TListItem* GetItem(int32_t index);
  TListItem* operator[](int32_t index) { return GetItem(index); }
  void Delete(int32_t index);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  TCustomListView* GetOwner() const { return FOwner; }
  int32_t IndexOf(const TListItem* item) const;

private:
  friend class TListItem;
  friend class TCustomListView;
  TCustomListView* FOwner;
  std::vector<std::unique_ptr<TListItem>> FItems;
  int32_t FOwnerDataCount = 0;
  std::unique_ptr<TListItem> FTempItem;
  int32_t FTempIndex = -1;
  int FUpdateCount = 0;
};

using TLVColumnClickEvent = std::function<void(TObject* sender, TListColumn* column)>;
using TLVCompareEvent = std::function<void(TObject* sender, TListItem* item1, TListItem* item2,
                                           int32_t data, int32_t& compare)>;
using TLVOwnerDataEvent = std::function<void(TObject* sender, TListItem* item)>;
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;
using TLVChangeEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVEditingEvent = std::function<void(TObject* sender, TListItem* item, bool& allowEdit)>;
using TLVEditedEvent = std::function<void(TObject* sender, TListItem* item, std::string& text)>;
using TLVDeletedEvent = std::function<void(TObject* sender, TListItem* item)>;
using TLVCompare = int32_t (*)(TListItem* item1, TListItem* item2, intptr_t data);

// The link of a list view: the framework's windowed link (the list view has no property
// of an action beyond those of every control).
class TListViewActionLink : public TWinControlActionLink {
public:
  explicit TListViewActionLink(TControl* client) : TWinControlActionLink(client) {}
};

class TCustomListView : public TWinControl {
public:
  explicit TCustomListView(TComponent* owner);
  ~TCustomListView() override;
  TListColumns* GetColumns() { return &FColumns; }
  TListItems* GetItems() { return FItems.get(); }
  TViewStyle GetViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle value);
  TCustomImageList* GetLargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* value);
  TCustomImageList* GetSmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool value);
  // Without ReadOnly, F2 or a click on the selected item's caption edits it.
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool GetCheckboxes() const { return FCheckboxes; }
  void SetCheckboxes(bool value);
  // A report selects whole rows.
  bool GetRowSelect() const { return FRowSelect; }
  void SetRowSelect(bool value);
  // The selection is hidden while the list view has no focus.
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool value);
  bool GetShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool value);
  // Column captions are buttons that fire OnColumnClick.
  bool GetColumnClick() const { return FColumnClick; }
  void SetColumnClick(bool value);
  // Items are supplied by OnData rather than kept (Items.Count sets their number).
  bool GetOwnerData() const { return FOwnerData; }
  void SetOwnerData(bool value);
  // Sorting on every change: stText by caption, stData through OnCompare (or the item
  // data), stBoth both.
  TSortType GetSortType() const { return FSortType; }
  void SetSortType(TSortType value);
  // The first selected item (nullptr: none); setting selects only it.
  TListItem* GetSelected();
  void SetSelected(TListItem* item);
  TListItem* GetItemFocused();
  void SetItemFocused(TListItem* item);
  int32_t GetSelCount();
  int32_t GetItemIndex();
  void SetItemIndex(int32_t value);
  // The item at a client point, or nullptr.
  TListItem* GetItemAt(int32_t x, int32_t y);
  // The next selected item after start (nullptr: from the first).
  TListItem* GetNextSelected(TListItem* start);
  void SelectAll();
  void ClearSelection();
  // Sorts by caption (OnCompare when set).
  bool AlphaSort();
  bool CustomSort(TLVCompare compare, intptr_t data);
  void Scroll(int32_t dx, int32_t dy);
  bool IsEditing();
  TLVColumnClickEvent OnColumnClick;
  TLVCompareEvent OnCompare;
  TLVOwnerDataEvent OnData;
  TLVSelectItemEvent OnSelectItem;
  TLVChangeEvent OnChange;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVDeletedEvent OnDeletion;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CNNotify(TMessage& message) override;
  void Notification(TComponent* component, TOperation operation) override;
  TControlActionLinkClass GetActionLinkClass() override;
  // Compares two items for sorting (OnCompare, else by SortType).
  virtual int32_t CompareItems(TListItem* item1, TListItem* item2, int32_t data);

private:
  friend class TListItem;
  friend class TListItems;
  friend class TListColumn;
  friend class TListColumns;
  // Inserts item into the window at index.
  void InsertIntoWindow(TListItem* item, int32_t index);
  void UpdateColumn(int32_t index);
  void UpdateColumns();
  void UpdateExtendedStyle();
  void UpdateAutoSizeColumns();
  // Sorts by SortType when it is not stNone.
  void SortIfNeeded();
  // Puts the items vector in the window's order.
  void ReadOrder();
  TListItem* ItemOf(int32_t index);
  TListColumns FColumns{this};
  std::unique_ptr<TListItems> FItems;
  TViewStyle FViewStyle = TViewStyle::vsIcon;
  TCustomImageList* FLargeImages = nullptr;
  TCustomImageList* FSmallImages = nullptr;
  bool FMultiSelect = false;
  bool FReadOnly = false;
  bool FCheckboxes = false;
  bool FRowSelect = false;
  bool FHideSelection = true;
  bool FShowColumnHeaders = true;
  bool FColumnClick = true;
  bool FOwnerData = false;
  TSortType FSortType = TSortType::stNone;
  bool FSorting = false;
  TLVCompare FCustomCompare = nullptr;
  intptr_t FCustomData = 0;
};

class TListView : public TCustomListView {
public:
  explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};
