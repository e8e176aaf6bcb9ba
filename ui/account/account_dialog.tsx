// "Your account": who is signed in, the profile, sign-out and permanent deletion.
import { useEffect, useState } from "react";
import { create } from "zustand";
import { cachedProfile, loadProfile, saveProfile, type UserProfile } from "./user_profile";
import {
  accountTexts,
  deleteAccount,
  displayEmail,
  displayName,
  formFromProfile,
  profileFields,
  profileSummary,
  type ProfileForm,
} from "./account_dialog_model";
import { signOut } from "./backend/auth_session";
import { readStoredUser, storedUserId } from "./backend/token_store";
import { useSettingsView } from "../core/settings/use_settings_view";
import { dispatchWorkspaceAction } from "../core/window_events";
import "./account_dialog.css";
import { Dialog } from "../core/widgets/dialog";

// Opened from the settings menu's account section.
export const useAccountDialog = create<{ open: boolean }>(() => ({ open: false }));
export const openAccountDialog = () => useAccountDialog.setState({ open: true });
const closeAccountDialog = () => useAccountDialog.setState({ open: false });

const fieldLabels: [keyof ProfileForm, string, string][] = [
  ["fullName", "Full Name", "text"],
  ["age", "Age", "number"],
  ["dateOfBirth", "Date of Birth", "date"],
  ["targetRole", "Target Role", "text"],
  ["experienceLevel", "Experience Level", "text"],
];

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export function AccountDialog() {
  const open = useAccountDialog((state) => state.open);
  useSettingsView("profile", openAccountDialog);
  return open ? <AccountDialogBody /> : null;
}

function AccountDialogBody() {
  const user = readStoredUser();
  const [profile, setProfile] = useState<UserProfile | null>(() => cachedProfile());
  const [form, setForm] = useState<ProfileForm | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [confirmation, setConfirmation] = useState("");
  const [deleting, setDeleting] = useState(false);

  useEffect(() => {
    const uid = storedUserId();
    let live = true;
    void loadProfile().then((loaded) => {
      if (live && loaded && storedUserId() === uid) setProfile(loaded);
    });
    return () => {
      live = false;
    };
  }, []);

  const name = displayName(profile, user);
  const save = async () => {
    if (!form) return;
    setSaving(true);
    setError(null);
    try {
      setProfile(await saveProfile(profileFields(form, profile)));
      setForm(null);
    } catch (failure) {
      setError(errorText(failure, accountTexts.saveFailed));
    } finally {
      setSaving(false);
    }
  };
  const remove = async () => {
    setDeleting(true);
    setError(null);
    try {
      await deleteAccount(typeof user?.email === "string" ? user.email : "");
      closeAccountDialog();
      signOut();
    } catch (failure) {
      setError(errorText(failure, accountTexts.deleteFailedShown));
    } finally {
      setDeleting(false);
    }
  };

  return (
    <Dialog
      label="Your account"
      testId="account-dialog"
      className="halcyra-dialog"
      closeOnOutside={false}
      onClose={closeAccountDialog}
    >
      <h2>Your account</h2>
      <div>
        <span className="account-avatar">{name.charAt(0).toUpperCase()}</span>
        <strong data-testid="account-display-name">{name}</strong>
        <div className="note" data-testid="account-display-email">
          {displayEmail(user)}
        </div>
      </div>
      {form ? (
        <div>
          {fieldLabels.map(([key, label, type]) => (
            <label key={key}>
              {label}
              <input
                type={type}
                value={form[key]}
                onChange={(event) => setForm({ ...form, [key]: event.target.value })}
              />
            </label>
          ))}
          <div className="actions">
            <button type="button" onClick={() => setForm(null)}>
              Cancel
            </button>
            <button type="button" disabled={saving} onClick={() => void save()}>
              {saving ? "Saving..." : "Save Changes"}
            </button>
          </div>
        </div>
      ) : (
        <div data-testid="account-profile">
          {profileSummary(profile).map((row) =>
            row.label === "Age" || row.label === "DOB" ? (
              <div key={row.label}>{`${row.label}: ${row.value}`}</div>
            ) : (
              <div key={row.label}>
                <span className="note">{row.label}</span> {row.value}
              </div>
            ),
          )}
          <button type="button" onClick={() => setForm(formFromProfile(profile))}>
            Edit
          </button>
        </div>
      )}
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <h3>Delete account and data</h3>
      <p className="note">
        Permanently remove your profile, documents, sessions, support messages and files from our active
        systems. This cannot be undone. Download any history you want to keep first.
      </p>
      {confirming ? (
        <div>
          <label>
            Type DELETE to confirm
            <input
              aria-label="Account deletion confirmation"
              autoComplete="off"
              value={confirmation}
              onChange={(event) => setConfirmation(event.target.value)}
            />
          </label>
          <div className="actions">
            <button
              type="button"
              onClick={() => {
                setConfirmation("");
                setConfirming(false);
              }}
            >
              Cancel
            </button>
            <button
              type="button"
              disabled={confirmation !== accountTexts.confirmWord || deleting}
              onClick={() => void remove()}
            >
              {deleting ? "Deleting…" : "Permanently delete account"}
            </button>
          </div>
        </div>
      ) : (
        <button type="button" onClick={() => setConfirming(true)}>
          Delete my account
        </button>
      )}
      <div className="actions">
        <button
          type="button"
          onClick={() => {
            closeAccountDialog();
            // The session's own sign-out: a live session ends with its save first.
            dispatchWorkspaceAction("signout");
          }}
        >
          Sign out
        </button>
        <button type="button" onClick={closeAccountDialog}>
          Close
        </button>
      </div>
    </Dialog>
  );
}
