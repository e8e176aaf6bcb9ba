// Follows the answer stream while auto-follow is on, rebuilt when the layout changes.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useStore } from "../store";
import { FollowController } from "./follow_controller";

export function useAnswerFollow(container: RefObject<HTMLElement | null>, panelShown: boolean) {
  const autoFollow = useStore((s) => s.autoFollow);
  const compact = useStore((s) => s.compact);
  const controller = useRef<FollowController | null>(null);
  const [scrolledAway, setScrolledAway] = useState(false);

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const follow = new FollowController(element, { onScrolledAwayChange: setScrolledAway });
    follow.setEnabled(autoFollow);
    controller.current = follow;
    return () => {
      follow.destroy();
      controller.current = null;
      setScrolledAway(false);
    };
  }, [container, autoFollow, compact, panelShown]);

  const jumpToLatest = useCallback(() => {
    useStore.getState().setAutoFollow(true);
    controller.current?.resume();
  }, []);

  return { scrolledAway, showJump: scrolledAway || !autoFollow, jumpToLatest };
}
