// Reaching a view the way a user does: the header's gear, a tab, then the row.
export async function openSettingsRow(page, tab, row) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  await page.getByRole("tab", { name: tab, exact: true }).click();
  await page.getByRole("menuitem", { name: row }).click();
}
