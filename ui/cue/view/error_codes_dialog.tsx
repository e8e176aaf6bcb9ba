// "Error codes & fixes": every catalogue row, for the help menu.
import { catalogue } from "../errors/catalogue";

export function ErrorCodesDialog({ onClose }: { onClose: () => void }) {
  return (
    <div className="cue-codes" role="dialog" aria-label="Error codes & fixes">
      <h2>Error codes &amp; fixes</h2>
      <p>
        The code in an error banner points to one of these. &quot;Copy diagnostics&quot; never includes what
        was said.
      </p>
      <dl>
        {catalogue.map((row) => (
          <div key={row.code} className="cue-codes-row">
            <dt>
              <code>{row.code}</code> {row.title} <span className="cue-codes-area">{row.area}</span>
            </dt>
            <dd>{row.fix}</dd>
          </div>
        ))}
      </dl>
      <button type="button" onClick={onClose}>
        Close
      </button>
    </div>
  );
}
