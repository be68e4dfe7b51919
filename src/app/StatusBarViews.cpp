// StatusBar: the view button, its menu and the dialogs that create and edit views.
#include <algorithm>
#include <string>

#include "app/StatusBar.h"
#include "core/Palette.h"
#include "core/StatusMessages.h"
#include "core/TimeUtils.h"
#include "model/TrackList.h"
#include "options/FilterDialog.h"
#include "preview/Preview.h"
#include "widgets/Dropdown.h"
#include "widgets/MenuItem.h"
#include "widgets/PlusIcon.h"
#include "widgets/TextDrawable.h"
#include "widgets/TextureIcon.h"

namespace gm {

namespace {

const ColorA viewBlue{colSkyBlueLight, 1.0f};

// Group names wider than this are listed shortened.
constexpr float rowLabelWidth = 274.0f;

// Shared by the create and edit dialogs. The caller adds the rows, sets the callback and then
// shows it; the name field supplies result.name.
std::shared_ptr<FilterDialog> makeViewDialog(const std::string& title, const std::string& confirmLabel) {
    FilterDialog::Format format;
    format.setSizeFraction({0.0f, 0.5f})
        .setMinSize({380.0f, 500.0f})
        .setTitle(title)
        .setListLabel("Select tracks:")
        .setConfirmLabel(confirmLabel)
        .setNameField(true)
        .setNameLabel("Name:");
    return std::make_shared<FilterDialog>(format);
}

// Shortens the text for display only. A ticked row is matched to its group by position, so two
// long names that end up looking alike are not confused.
std::string rowLabel(const TrackGroupRef& group) {
    return utils::truncateText(group->getName(), true, rowLabelWidth, 13.0f);
}

std::unique_ptr<TextDrawable> countText(const std::string& text, const Color& colour) {
    auto drawable = std::make_unique<TextDrawable>(text, 2, colour);
    drawable->setMargins(6.0f, 2.0f);
    drawable->setHoverColor(colWhite);
    drawable->setDisabledColor(colGrey30);
    return drawable;
}

} // namespace

// Rebuilds the whole menu along with the label, because its rows hold the names and addresses of
// the views as they were when it was built. Call it after any change to the views or to the active
// one.
void StatusBar::refreshViewButton() {
    mViewButton->setMenu(createFilterMenu());
    mViewButton->setIcon(nullptr);
    if (TrackFilter* view = mTrackList->getFilter()) {
        mViewButton->setText("View: " + view->name);
        // Reads as the groups in the view out of all groups: a view of 3 in a show of 12 gives
        // "(3/12)".
        const std::string count = "(" + std::to_string(view->indices.size()) + "/" +
                                  std::to_string(mTrackList->getGroupCount(true)) + ")";
        mViewButton->setRightDrawable(countText(count, colSkyBlueLight));
        mViewButton->setTextColor(viewBlue);
    } else {
        mViewButton->setText("View: All");
        // The picture cache loads the filter picture once and keeps it.
        auto filter = std::make_unique<TextureIcon>("bFilter.png", colWhite);
        filter->setHoverColor(colWhite);
        filter->setDisabledColor(colGrey30);
        mViewButton->setRightDrawable(std::move(filter));
        mViewButton->setTextColor(ColorA(colWhite, 1.0f));
    }
}

std::shared_ptr<Menu> StatusBar::createFilterMenu() {
    std::shared_ptr<Menu> menu = Menu::create();

    // Built in either case and simply dropped when no view is active.
    std::shared_ptr<Menu> editMenu = Menu::create();
    editMenu->addItem("Edit...", [this] { showEditFilterDialog(false); });
    editMenu->addItem("Duplicate...", [this] { showEditFilterDialog(true); });
    editMenu->addItem("Remove", [this] { removeActiveView(); });
    // Without an active view the row has no submenu, which leaves it disabled.
    menu->addSubmenuItem("Edit Active View", mTrackList->hasFilter() ? editMenu : nullptr);

    menu->addItem("New View", [this] { showNewFilterDialog(); })->setIcon(std::make_unique<PlusIcon>());
    menu->addSeparator();

    std::list<TrackFilter>& views = mTrackList->editFilters();
    if (!views.empty()) {
        // Counts from 1 for the digit shown beside a row. The first nine views get one, the tenth
        // and later ones none, and 0 belongs to "All Tracks" below.
        int position = 0;
        for (TrackFilter& view : views) {
            // Kept as an address for comparison: the callback looks it up in the current list and
            // selects the view only if it is still there.
            TrackFilter* target = &view;
            // A menu still open while the views change may hold a row of a view that is gone.
            auto row = menu->addItem(view.name, [this, target] {
                for (TrackFilter& current : mTrackList->editFilters())
                    if (&current == target) selectView(target);
            });
            // The digit key that selects the same view.
            if (++position <= 9) row->setRightDrawable(countText(std::to_string(position), colGrey30));
        }
        menu->addSeparator();
    }
    menu->addItem("All Tracks", [this] { selectView(nullptr); })->setRightDrawable(countText("0", colGrey30));
    return menu;
}

// The one path for switching views. The filter is set first, since the layout, the preview and the
// button all have to reflect the new choice. The pointer must be null or belong to a view in the
// track list, because it is kept as the active one.
void StatusBar::selectView(TrackFilter* view) {
    mTrackList->setFilter(view);
    mTrackList->layout();
    // The bar can be built without a preview.
    if (mPreview) mPreview->refresh();
    refreshViewButton();
    mTrackList->setEdited(true);
}

// Selecting null straight after the removal leaves no active pointer to the view that is gone, and
// rebuilds the menu without its row.
void StatusBar::removeActiveView() {
    mTrackList->removeFilter(mTrackList->getFilter());
    selectView(nullptr);
}

// Fills groups and indices in step, so entry i of one belongs to entry i of the other. Rows A, B,
// C with the first and last ticked give the groups A, C and the indices 0, 2. With nothing ticked
// the view is empty but still has its name.
TrackFilter StatusBar::makeView(const std::string& name, const std::vector<TrackGroupRef>& rows,
                                const std::vector<bool>& selection) {
    TrackFilter view;
    view.name = name;
    // Stops at the shorter of the two lists, so a selection of another length cannot index past
    // either end.
    for (size_t i = 0; i < rows.size() && i < selection.size(); ++i) {
        if (!selection[i]) continue;
        view.groups.push_back(rows[i]);
        view.indices.push_back(int(i));
    }
    return view;
}

void StatusBar::showNewFilterDialog() {
    std::shared_ptr<FilterDialog> dialog = makeViewDialog("Create View", "Create View");
    // The callback takes a copy of this list, so a tick still means the group it was shown for
    // even if the show's groups change while the dialog is open.
    const std::vector<TrackGroupRef> rows = mTrackList->getGroups(true);
    for (const TrackGroupRef& group : rows) dialog->addItem(rowLabel(group), false);
    std::weak_ptr<bool> alive = mAlive;
    dialog->addCallback([this, alive, rows](FilterResult result) {
        if (alive.expired()) return;
        // The view to select is the one inside the track list, not the temporary made here, so the
        // pointer from addFilter is used.
        TrackFilter* view = mTrackList->addFilter(makeView(result.name, rows, result.selection));
        selectView(view);
        postStatusMessage("View: " + result.name, false);
    });
    dialog->show();
}

void StatusBar::showEditFilterDialog(bool duplicate) {
    TrackFilter* source = mTrackList->getFilter();
    if (!source) return;
    std::shared_ptr<FilterDialog> dialog =
        makeViewDialog(duplicate ? "Create View" : "Edit View", duplicate ? "Create View" : "Save View");
    dialog->setName("Name:", duplicate ? source->name + " copy" : source->name);

    // The view's own groups first, ticked, then the rest of the show.
    std::vector<TrackGroupRef> rows;
    // Each group goes into rows and into the dialog together; makeView relies on both having the
    // same order.
    for (const TrackGroupRef& group : source->groups) {
        rows.push_back(group);
        dialog->addItem(rowLabel(group), true);
    }
    for (const TrackGroupRef& group : mTrackList->getGroups(true)) {
        // Skips groups already listed above. In a show of A, B, C, D with a view of B and D, the
        // rows come out as B, D, A, C.
        if (std::find(source->groups.begin(), source->groups.end(), group) != source->groups.end()) continue;
        rows.push_back(group);
        dialog->addItem(rowLabel(group), false);
    }

    std::weak_ptr<bool> alive = mAlive;
    // The source pointer is captured for its address alone and is not read through, as the view
    // may no longer exist when the dialog is confirmed.
    dialog->addCallback([this, alive, rows, source, duplicate](FilterResult result) {
        if (alive.expired()) return;
        TrackFilter edited = makeView(result.name, rows, result.selection);
        TrackFilter* target = nullptr;
        if (duplicate) {
            target = mTrackList->addFilter(edited);
        } else {
            // The view may have gone while the dialog was open (a new project, an undo).
            for (TrackFilter& view : mTrackList->editFilters())
                if (&view == source) target = &view;
            // Without a match the edit is dropped and the active view stays as it is. With one,
            // the view is overwritten in place, so it keeps its position in the list and its
            // address.
            if (!target) return;
            *target = std::move(edited);
        }
        selectView(target);
        postStatusMessage("View: " + result.name, false);
    });
    dialog->show();
}

} // namespace gm
