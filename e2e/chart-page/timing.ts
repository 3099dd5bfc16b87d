// What the page benchmark reads from a test page: when its view was painted, and the long tasks
// (main-thread work over 50 ms) the browser saw. Imported first, so the observer is in place
// before anything is drawn.
declare global {
  interface Window {
    __longTasks: { start: number; duration: number }[];
  }
}

window.__longTasks = [];
if (typeof PerformanceObserver !== 'undefined' && PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}

/** Marks the body once the browser has painted what was drawn (two frames later). */
export function markRendered(): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      document.body.dataset.rendered = String(performance.now());
    }),
  );
}
