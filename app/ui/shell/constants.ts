// Fixed texts shared by the shell: the version equals the application manifest's.
export const APP_VERSION = '0.2.9';
export const MAKER_URL = 'https://tosquill.com';
