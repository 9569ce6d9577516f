// The browse's actions: its buttons, the popup menu, the keys of the list and select mode.
#include <QAbstractButton>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include "platform/core/file_manager.h"
#include "platform/core/interaction.h"
#include "platform/core/request.h"
#include "platform/ui/browse.h"
#include "platform/ui/browse_model.h"
#include "platform/ui/form.h"
#include "platform/ui/modal_wait.h"
#include "platform/ui/window_manager.h"

namespace norva {

// ---- Actions

bool Browse::selectMode() const { return window_.request() == SelectRecord; }

// The enum value is the index into actions_; actions count from 1, so slot 0 stays empty. The
// widget is held through a QPointer, which turns null when the button is destroyed, so its users
// test it first.
void Browse::setButton(BrowseAction action, const QString& name, QAbstractButton* button) {
    ActionState& a = actions_[static_cast<int>(action)];
    a.button = name;
    a.widget = button;
    window_.add(name, button);
}

void Browse::setFormProcedure(int number) { formProcedure_ = number; }

// Takes effect at once and for good: offers() tests the flag before anything else. Only a widget
// already handed over is hidden here, so call setButton first.
void Browse::takeAwayAction(BrowseAction action) {
    ActionState& a = actions_[static_cast<int>(action)];
    a.takenAway = true;
    if (a.widget) {
        a.widget->hide();
        a.widget->setEnabled(false);
    }
}

bool Browse::offers(BrowseAction action) const {
    const ActionState& a = actions_[static_cast<int>(action)];
    if (a.takenAway) return false;
    // Every path to an action (its button, key, double-click, popup entry) asks here: a button
    // disabled, or hidden by a rule, takes the action away from all of them.
    if (!a.button.isEmpty()) {
        if (window_.isRuleHidden(a.button) || window_.isRuleDisabled(a.button)) return false;
        // Looks at the button and its parents up to, but not including, the window. A window
        // disabled as a whole therefore takes no action away, while a disabled box around the
        // button does.
        if (a.widget && !a.widget->isEnabledTo(a.widget->window())) return false;
    }
    // Select needs no button of its own: in select mode Enter and the popup offer it even when
    // none was set. The three update actions below do need a button.
    if (action == BrowseAction::Select) return selectMode();
    if (window_.request() == ViewRecord) return false;
    return !a.button.isEmpty();
}

void Browse::addPopupItem(const QString& text, std::function<void()> handler) {
    popupItems_.emplace_back(text, std::move(handler));
}

void Browse::removePopupMenu() { popupEnabled_ = false; }

std::unique_ptr<QMenu> Browse::buildPopupMenu() {
    if (!popupEnabled_) return nullptr;
    auto menu = std::make_unique<QMenu>(view_);
    const std::pair<BrowseAction, QString> entries[] = {
        {BrowseAction::Select, QStringLiteral("&Seleccionar")},
        {BrowseAction::Insert, QStringLiteral("&Insertar")},
        {BrowseAction::Change, QStringLiteral("&Cambiar")},
        {BrowseAction::Delete, QStringLiteral("&Borrar")}};
    for (const auto& [action, text] : entries) {
        if (!offers(action)) continue;
        // The handler runs after this function has returned and entries is gone, so the lambda
        // keeps its own copy of the action.
        const BrowseAction a = action;
        menu->addAction(window_.translate(text), this, contextHandler([this, a] { perform(a); }));
    }
    // The separator comes only when there are entries on both sides of it.
    if (!popupItems_.empty() && !menu->isEmpty()) menu->addSeparator();
    for (const auto& [text, handler] : popupItems_)
        menu->addAction(window_.translate(text), this, contextHandler(handler));
    return menu;
}

void Browse::showPopup(const QPoint& pos) {
    // The entry chosen is carried out by the code that built the menu (the window's context).
    std::unique_ptr<QMenu> menu = buildPopupMenu();
    // The position is relative to the viewport, not the view, whose header would shift it. The
    // menu lives until execMenu returns.
    if (menu && !menu->isEmpty()) execMenu(*menu, view_->viewport()->mapToGlobal(pos));
}

// Returns true for a button of this list even when perform() then refuses the action; the result
// says whose control it was, not whether something was done.
bool Browse::takeButton(const QString& control) {
    for (int i = 1; i <= 4; ++i) {
        if (!actions_[i].button.isEmpty() &&
            actions_[i].button.compare(control, Qt::CaseInsensitive) == 0) {
            perform(static_cast<BrowseAction>(i));
            return true;
        }
    }
    return false;
}

void Browse::onActivated() {
    // The window hears of the accepted list first and can replace the default action by answering
    // Handled.
    if (window_.dispatch({EventKind::Accepted, name_, 0}) == EventResult::Handled) return;
    if (selectMode())
        perform(BrowseAction::Select);
    else if (offers(BrowseAction::Change))
        perform(BrowseAction::Change);
}

// Each case prepares the buffer and sets the request; the code after the switch then opens the
// form or deletes. Select ends here, since it only answers the window's caller.
void Browse::perform(BrowseAction action) {
    if (!offers(action)) return;
    const int row = currentRow();
    Long request = 0;
    switch (action) {
        case BrowseAction::Select:
            if (row < 0) return;
            // The row is loaded into the buffer before the window closes, so the selection is
            // there to be read when the response is RequestCompleted.
            loadRow(row);
            window_.setResponse(RequestCompleted);
            window_.post(EventKind::CloseWindow);
            return;
        case BrowseAction::Insert: {
            // Clearing comes first, or the new record would start with the selected row's values
            // and the columns set below would be wiped.
            buffer_.clear();
            configureQuery();
            // Orders are numbered from 1, so order 2 is orders_[1]; 0 means none is chosen. Each
            // value() is asked now, so the new record gets the limit as it stands at this moment.
            if (order_ >= 1)
                for (const auto& [column, value] : orders_[static_cast<size_t>(order_ - 1)].ranges)
                    buffer_.setValue(column, value());
            // Runs after the ranges, so the parent's value wins for a column named in both. A pair
            // (2, 0) copies the parent's column 0 into column 2 here.
            if (parent_)
                for (const auto& [mine, theirs] : parentMap_)
                    buffer_.setValue(mine, parent_->buffer_.value(theirs));
            request = InsertRecord;
            break;
        }
        case BrowseAction::Change:
            if (row < 0) return;
            loadRow(row);
            request = ChangeRecord;
            break;
        case BrowseAction::Delete:
            if (row < 0) return;
            loadRow(row);
            request = DeleteRecord;
            break;
    }
    if (formProcedure_ > 0) {
        // The insert form keeps the range and parent columns primed above.
        if (request == InsertRecord) Form::keepPrimedBuffer(&buffer_);
        const Long response = window_.Run(formProcedure_, request);
        // Reset after each run, whatever the request, so that a form opened later does not take
        // this buffer for a primed one.
        Form::keepPrimedBuffer(nullptr);
        ResetFromAsk(request, response);
    } else if (request == DeleteRecord) {
        const int answer = message(QStringLiteral("¿Desea borrar el registro seleccionado?"),
                                   QStringLiteral("Confirmar borrado"), Icon::Question,
                                   button::Yes | button::No, button::No);
        // The record is removed only after Yes. A removal that fails is passed on as
        // RequestCancelled, the same as answering No.
        const bool removed = answer == button::Yes && buffer_.remove() == errc::NoError;
        ResetFromAsk(request, removed ? RequestCompleted : RequestCancelled);
    }
}

void Browse::prepare() {
    // Entries added after their locator was set get connected now.
    for (const Order& o : orders_)
        if (!o.locatorControl.isEmpty()) connectLocator(o.locatorControl);
    const ActionState& select = actions_[static_cast<int>(BrowseAction::Select)];
    if (select.widget && !selectMode()) select.widget->hide();
    for (int i = 1; i <= 3; ++i)
        if (actions_[i].widget && window_.request() == ViewRecord) actions_[i].widget->hide();
    // The sort header starts before the first read below. A list with a parent is not read here.
    if (sortHeader_) startSortHeader();
    if (!loaded_ && !parent_) reload(nullptr);
}

// Returning true keeps the key from the view, false lets the view handle it. Insert and Delete are
// consumed even when the action is not offered.
bool Browse::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        // The keys are the list's whatever their handling does, which runs in the window's context.
        case Qt::Key_Insert:
            if (offers(BrowseAction::Insert))
                window_.inContext([this] { perform(BrowseAction::Insert); });
            return true;
        case Qt::Key_Delete:
            if (offers(BrowseAction::Delete))
                window_.inContext([this] { perform(BrowseAction::Delete); });
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            window_.inContext([this] { onActivated(); });
            return true;
        default:
            break;
    }
    const QString text = key->text();
    // One printable character without Ctrl or Alt is a locator key; Shift is allowed, and a space
    // counts too. Insert, Delete and Enter were dealt with above and never get here.
    if (order_ >= 1 && orders_[static_cast<size_t>(order_ - 1)].stepLocator && text.size() == 1 &&
        text[0].isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        window_.inContext([this, text] { locate(text); });
        return true;
    }
    return false;
}

}  // namespace norva
