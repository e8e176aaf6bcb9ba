// A refused auth operation. The auth paths answer it in the identity
// service's shape; the app actions wrap it in their envelope.
export class AuthError extends Error {
  constructor(
    readonly status: number,
    readonly error_code: string,
    message: string,
    /** OAuth-style error name ("invalid_grant", "invalid_request"), where one applies. */
    readonly oauth_error: string = error_code,
  ) {
    super(message);
  }

  body(): Record<string, unknown> {
    return {
      code: this.status,
      error_code: this.error_code,
      msg: this.message,
      error: this.oauth_error,
      error_description: this.message,
    };
  }
}
