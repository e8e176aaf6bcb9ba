// Asked before the user's own microphone is transcribed as well.
import { useStore } from "../store";
import { Dialog } from "../widgets/dialog";
import { postToAudioService } from "./service_calls";

export function MicConfirmDialog({ onClose }: { onClose: () => void }) {
  const setTranscribeMic = useStore((s) => s.setTranscribeMic);
  const enable = () => {
    setTranscribeMic(true);
    void postToAudioService("/mic_transcription", { enabled: true });
    onClose();
  };
  return (
    <Dialog label="Also transcribe your voice?" onClose={onClose} className="mic-confirm">
      <h2>Also transcribe your voice?</h2>
      <p>This sends your microphone audio for transcription and includes your speech in answer context.</p>
      <p className="muted">
        It may increase processing time and make answers slower. It also adds a second transcription stream
        with additional provider usage. For the quickest responses, leave this off.
      </p>
      <footer className="dialog-footer">
        <button type="button" onClick={onClose}>
          Keep off
        </button>
        <button type="button" className="primary" onClick={enable}>
          Enable microphone transcription
        </button>
      </footer>
    </Dialog>
  );
}
