/*
 * Shows the SiLabs dialog from its template; only OK and Cancel end it, each with its own control
 * id as the result.
 */
#include "app/controllers/SiLabsSettingsDialog.h"

#include "framework/files/ResourceArchive.h"

int SiLabsSettingsDialog::run(platform::WindowHandle owner) { return runDialogTemplate(owner, templateId, *this); }

void SiLabsSettingsDialog::command(platform::Dialog& dialog, int controlId) {
    if (controlId == platform::okButton || controlId == platform::cancelButton) dialog.end(controlId);
}
