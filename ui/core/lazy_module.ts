// Modules loaded the first time they are needed. A failed load is reported to the caller like
// a failure of the call that needed it, and the next use tries again.

export function lazyModule<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | null = null;
  return () => {
    if (!loading) {
      loading = load().catch((error: unknown) => {
        loading = null;
        throw error;
      });
    }
    return loading;
  };
}
