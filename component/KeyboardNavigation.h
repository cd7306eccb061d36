// Keyboard ways for the gestures of the mouse on the view: a keyboard position
// (a data position in the active item, and a lane) stands in for the pointer;
// keys set the selection's edges there, play from there, zoom around it, and
// choose, move and delete markers. The keys reach the component through its
// scroll bars, as its other keys do.
#pragma once

#include <cstdint>

#include <Qt>

class TSondrel3D;
class TSondrelItem;
class TSondrelMarker;

class TKeyboardNavigation {
public:
    explicit TKeyboardNavigation(TSondrel3D& component);

    //! Runs what Key (a virtual-key number, as OnKeyDown left it) does with Modifiers; true when
    //! it had a use for it here (the bar then does not scroll with it).
    bool KeyDown(std::uint16_t key, Qt::KeyboardModifiers modifiers);

    //! The keyboard position in data units of the active item (0 ... Length).
    double Position() const;
    //! Moves the keyboard position (limited to the item) and scrolls the window to show it.
    void SetPosition(double value);
    //! The graph item the single selection mode edits from the keyboard.
    std::int32_t Lane() const { return FLane; }
    //! The mouse moved over the view: the keyboard carries on from there.
    void FollowPointer(double value, std::int32_t lane);

    //! Moves the keyboard position by Columns pixel columns of the view at the present zoom.
    void MoveByColumns(double columns);
    //! Sets the selection's start (Start) or end at the keyboard position, as a left (right) press does.
    void SetSelectionEdge(bool start);
    //! Asks the host to play from the chosen marker or the keyboard position, as a middle press does.
    void QuickPlay();
    //! Chooses the next marker to the right (Direction 1) or left (-1) of the chosen one (or of the
    //! keyboard position) and puts the keyboard position on it; false when there is none.
    bool ChooseMarker(int direction);
    //! Moves the chosen marker by Columns pixel columns, as a drag does (the host may refuse).
    void MoveMarker(double columns);
    //! Deletes the chosen marker, as a right press on it does (the host may refuse).
    void DeleteMarker();
    //! Forgets the chosen marker.
    void ClearMarker();
    //! Zooms in (In) or out one wheel notch around the keyboard position.
    void Zoom(bool in);

private:
    TSondrelItem* ActiveItem() const;
    //! The chosen marker (the component's active marker), or null.
    TSondrelMarker* ChosenMarker(TSondrelItem& item) const;
    //! Data units of one pixel column of the view at the present zoom (0 without a view).
    double ColumnWidth(const TSondrelItem& item) const;
    //! Scrolls the window so that Value is shown.
    void Reveal(TSondrelItem& item, double value);
    void UpdatePositionText(TSondrelItem& item);

    TSondrel3D& FComponent;
    double FPosition = 0;
    std::int32_t FLane = 0;
};
