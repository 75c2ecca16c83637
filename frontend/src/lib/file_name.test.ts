import { describe, expect, it } from "vitest";
import { fileName } from "./file_name";

describe("fileName", () => {
  it.each([
    ["/home/me/.local/share/Ovrin/policies/no-banking.yml", "no-banking.yml"],
    ["C:\\Users\\me\\AppData\\Local\\Ovrin\\policies\\strict.yml", "strict.yml"],
    ["C:/Users\\me/mixed.yml", "mixed.yml"],
    ["plain.yml", "plain.yml"],
    ["/policies/folder/", "folder"],
    ["", ""],
  ])("%s → %s", (path, name) => {
    expect(fileName(path)).toBe(name);
  });
});
