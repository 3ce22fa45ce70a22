export const DIALOG_SEEDS: Record<string, { view: string }>;
