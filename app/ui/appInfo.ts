// Fixed facts about the application shown by the shell and the settings page; they live
// outside both so that neither imports the other. The version equals the application manifest's.
export const APP_VERSION = '0.2.9';
export const MAKER_URL = 'https://tosquill.com';
