export function RootView() {
  return <div className="overlay">HalcyraAI</div>;
}
