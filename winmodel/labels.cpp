// Which window names a control for a screen reader: read from the template's
// geometry, since the label of a field stands left of it on the same line
// wherever it comes in the template's order.
#include "winmodel/model_state.h"

namespace winmodel {
namespace {

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}

bool IsGroupBox(HWND window) {
    return Kind(window) == WindowKind::Button &&
           (Style(window) & win::BS_TYPEMASK) == win::BS_GROUPBOX;
}

bool IsTextLabel(HWND window) {
    const win::DWORD type = Style(window) & win::SS_TYPEMASK;
    return Kind(window) == WindowKind::Static && type != win::SS_ICON && type != win::SS_BITMAP;
}

// `left` ends before `right` begins, and its middle lies within the height
// of `right` (a combo box's height includes its opened list).
bool StandsLeftOnTheLine(const Rect& left, const Rect& right) {
    const int leftMiddle = left.y + left.cy / 2;
    return left.x + left.cx <= right.x && leftMiddle >= right.y && leftMiddle <= right.y + right.cy;
}

// The nearest sibling left of `control` on its line, in the same group box,
// that `wanted` accepts.
template <typename Predicate>
HWND NearestOnTheLeft(HWND control, Predicate wanted) {
    const Rect place = TemplateRect(control);
    const HWND group = GroupBoxAround(control);
    HWND nearest = nullptr;
    int nearestEdge = 0;
    for (HWND sibling : Children(win::GetParent(control))) {
        const Rect other = TemplateRect(sibling);
        if (sibling == control || !wanted(sibling) || !StandsLeftOnTheLine(other, place) ||
            GroupBoxAround(sibling) != group) {
            continue;
        }
        if (nearest == nullptr || other.x + other.cx > nearestEdge) {
            nearest = sibling;
            nearestEdge = other.x + other.cx;
        }
    }
    return nearest;
}

}  // namespace

MnemonicText SplitMnemonic(const std::string& text) {
    MnemonicText split;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            split.shown += text[i];
        } else if (i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && !split.letter) split.letter = split.shown.size();
            split.shown += text[i];
        }
        // A lone "&" at the end marks nothing and shows nothing.
    }
    return split;
}

HWND GroupBoxAround(HWND control) {
    const Rect place = TemplateRect(control);
    HWND innermost = nullptr;
    for (HWND sibling : Children(win::GetParent(control))) {
        if (sibling == control || !IsGroupBox(sibling)) continue;
        const Rect frame = TemplateRect(sibling);
        if (Contains(frame, place) &&
            (innermost == nullptr || Contains(TemplateRect(innermost), frame))) {
            innermost = sibling;
        }
    }
    return innermost;
}

// An up-down control without a buddy steps the field left of it.
HWND FieldOf(HWND upDown) {
    if (Kind(upDown) != WindowKind::UpDown) return nullptr;
    return NearestOnTheLeft(upDown, [](HWND sibling) {
        return Kind(sibling) == WindowKind::Edit || Kind(sibling) == WindowKind::ComboBox;
    });
}

HWND UpDownOf(HWND field) {
    if (field == nullptr) return nullptr;
    for (HWND sibling : Children(win::GetParent(field))) {
        if (Kind(sibling) == WindowKind::UpDown && FieldOf(sibling) == field) return sibling;
    }
    return nullptr;
}

HWND LabelOf(HWND control) {
    HWND label = nullptr;
    if (Kind(control) == WindowKind::UpDown) {
        if (const HWND field = FieldOf(control)) label = LabelOf(field);
    } else {
        label = NearestOnTheLeft(control, IsTextLabel);
    }
    return label != nullptr ? label : GroupBoxAround(control);
}

}  // namespace winmodel
