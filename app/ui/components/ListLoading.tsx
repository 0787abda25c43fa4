// The place of a list whose first answer is still on its way. It stands where the empty state
// or the table will be, so a list that has not arrived is never shown as an empty one.
export function ListLoading({ text }: { text: string }) {
  return (
    <div className="card muted text-center" role="status">
      {text}
    </div>
  );
}
