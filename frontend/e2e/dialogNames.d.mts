export function dialogSource(): {
  names: Map<string, string[]>;
  unnamed: string[];
  mentions: Map<string, string[]>;
};
