/*
 * Runs the PMD settings dialog as a handler whose init and command callbacks hold the user's
 * choices until OK. Each calibration button stores one accepted readRaw result in a pending array
 * and marks it recorded. OK writes the use flag, the effects flag and only the recorded extremes
 * to the unit. OK, Cancel and each new run clear the recorded marks.
 */
#include "app/controllers/PMDSettingsDialog.h"

#include "framework/files/ResourceArchive.h"

int PMDSettingsDialog::run(platform::WindowHandle owner) {
    // Cleared so that a reading from an earlier opening of the dialog is never applied by this
    // one.
    minimumRecorded_ = false;
    maximumRecorded_ = false;
    return runDialogTemplate(owner, templateId, *this);
}

// A rejected block (or no unit) leaves what an earlier press recorded.
void PMDSettingsDialog::record(PMD1208LS::Readings& pending, bool& recorded) {
    PMD1208LS::Readings raw;
    if (!pmd_.readRaw(raw)) return;
    pending = raw;
    recorded = true;
}

void PMDSettingsDialog::init(platform::Dialog& dialog) {
    dialog.setChecked(useCheck, usePmd_);
    dialog.setChecked(effectsCheck, pmd_.effects());
}

void PMDSettingsDialog::command(platform::Dialog& dialog, int controlId) {
    switch (controlId) {
    case minimumButton:
        record(pendingMinimum_, minimumRecorded_);
        break;
    case maximumButton:
        record(pendingMaximum_, maximumRecorded_);
        break;
    case platform::okButton:
        usePmd_ = dialog.checked(useCheck);
        pmd_.setEffects(dialog.checked(effectsCheck));
        if (minimumRecorded_) pmd_.setMinimum(pendingMinimum_);
        if (maximumRecorded_) pmd_.setMaximum(pendingMaximum_);
        minimumRecorded_ = false;
        maximumRecorded_ = false;
        dialog.end(platform::okButton);
        break;
    case platform::cancelButton:
        minimumRecorded_ = false;
        maximumRecorded_ = false;
        dialog.end(platform::cancelButton);
        break;
    default:
        break;
    }
}
