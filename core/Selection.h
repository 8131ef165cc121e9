#pragma once
// The document's selection list of sheet elements and the refreshes of the two list windows
// that follow the document. The list windows live above the core; they are reached through
// Ui().Refresh, and whatever reordering a refresh implies happens here, so the document ends
// up the same whether a window exists or not.

#include <cstddef>
#include <initializer_list>
#include <list>
#include <unordered_map>

class PMdoc;
class TKelement;

// The selection: elements in the order they were selected, with an index so that asking
// whether an element is listed, and taking it out, cost the same however many elements are
// selected. Every element destructor asks the installed document's list, including the
// elements of every undo snapshot, so a walk of the list there made a push of a large
// selected layout quadratic. The list holds plain pointers and never dereferences them.
class SelectionList {
 public:
  using List = std::list<TKelement*>;
  using value_type = TKelement*;
  using const_iterator = List::const_iterator;
  using iterator = const_iterator;

  SelectionList() = default;
  SelectionList(std::initializer_list<TKelement*> elements) { assign(elements.begin(), elements.end()); }
  SelectionList(const SelectionList& other) { assign(other.begin(), other.end()); }
  SelectionList& operator=(const SelectionList& other);
  SelectionList& operator=(std::initializer_list<TKelement*> elements);
  SelectionList& operator=(const List& elements);

  // Appends an entry (a repeated element gets a second entry; AddToSelection refuses those).
  void push_back(TKelement* element);
  // Takes out every entry of the element.
  void remove(const TKelement* element);
  // Takes out one entry; returns the entry after it.
  const_iterator erase(const_iterator position);
  void clear();

  bool contains(const TKelement* element) const { return index_.find(element) != index_.end(); }
  std::size_t count(const TKelement* element) const { return index_.count(element); }
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  TKelement* front() const { return list_.front(); }
  TKelement* back() const { return list_.back(); }
  const_iterator begin() const { return list_.cbegin(); }
  const_iterator end() const { return list_.cend(); }
  const List& items() const { return list_; }

  friend bool operator==(const SelectionList& a, const SelectionList& b) { return a.list_ == b.list_; }
  friend bool operator==(const SelectionList& a, const List& b) { return a.list_ == b; }

 private:
  template <class It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }

  List list_;
  std::unordered_multimap<const TKelement*, List::iterator> index_;
};

// While one lives, the update notices sent announce changes of what the views show of a
// document that itself did not change: the selection, the checked faces, display switches. A
// view may keep what it made from the document's model and pattern. Roads that change anything
// of those send their notices outside one.
class ViewStateNotice {
 public:
  ViewStateNotice();
  ~ViewStateNotice();
  ViewStateNotice(const ViewStateNotice&) = delete;
  ViewStateNotice& operator=(const ViewStateNotice&) = delete;
  static bool Active();
};

// Appends the element to the selection list and sets its selected flag. An element already in
// the list is not added a second time (its flag is still set). With `notify` the parts list
// follows the selection (UiRefresh::PartsListSelection; the window ignores it unless the
// parts-list tool is active).
void AddToSelection(SelectionList& selection, TKelement* element, bool notify);

// Clears the selected flag of every element of the list and empties it (the elements stay).
// With `notify` the parts list follows, as above.
void ClearSelection(SelectionList& selection, bool notify);

// Makes the element the only selected one: the flags of the listed elements are cleared and
// the list emptied without notifying, then AddToSelection(element, notify). A null element
// leaves the selection empty.
void SelectOnly(SelectionList& selection, TKelement* element, bool notify);

// Takes every entry of the element out of the list and clears its selected flag. With
// `notify` the parts list follows, as above.
void RemoveFromSelection(SelectionList& selection, TKelement* element, bool notify);

// The topmost group holding the element (the element itself when it has no parent group;
// null for null). A parent chain that loops, which only a damaged document could make, stops
// at an element of the loop instead of walking forever.
TKelement* GetRootElement(TKelement* element);

// What the parts list does when it is rebuilt: sorts the sheet's parts by name and numbers
// their display names (this changes the order of the sheet's part list), then asks the window
// to show them again. `doc` null means the installed document.
void RefreshPartsList(PMdoc* doc = nullptr);

// Asks the object list to show the current model's objects again.
void RefreshObjectList();
