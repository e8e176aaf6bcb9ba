// A modal dialog: backdrop, Escape and a click outside close it, focus returns afterwards.
import { useEffect, useRef, type ReactNode } from "react";

export interface DialogProps {
  label: string;
  onClose: () => void;
  children: ReactNode;
  className?: string;
  closeOnOutside?: boolean;
  testId?: string;
}

export function Dialog({ label, onClose, children, className, closeOnOutside = true, testId }: DialogProps) {
  const box = useRef<HTMLElement | null>(null);
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  }, [onClose]);
  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      close.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      previous?.focus({ preventScroll: true });
    };
  }, []);
  return (
    <div
      className="dialog-backdrop"
      data-dialog-backdrop=""
      onMouseDown={(event) => {
        if (closeOnOutside && event.target === event.currentTarget) onClose();
      }}
    >
      <section
        ref={box}
        className={className ? `dialog ${className}` : "dialog"}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        data-testid={testId}
      >
        {children}
      </section>
    </div>
  );
}
