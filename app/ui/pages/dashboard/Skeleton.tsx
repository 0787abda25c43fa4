// The shimmering grey placeholder the dashboard shows in place of a figure while it loads.
export function Skeleton({ width = '100%', height = 20 }: { width?: number | string; height?: number | string }) {
  return <div data-testid="skeleton" className="skeleton" style={{ width, height }} />;
}
